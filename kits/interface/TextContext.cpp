#include "TextContext.h"

#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sched.h>

#include <condition_variable>

namespace BPrivate {

namespace {

// The load StartFonts began, and whether it is over. Never destroyed: a program may end while
// the load still runs.
struct FontconfigLoad {
	std::mutex lock;
	std::condition_variable over;
	bool started = false;
	bool done = false;
};

FontconfigLoad& Load()
{
	static auto* sLoad = new FontconfigLoad;
	return *sLoad;
}

// Fontconfig's configuration made the current one, as FcInit makes it but without reading the
// examples of its template folder (conf.avail) too, which it parses only for tools that list
// them: a third of its work at every start. An unusual configuration (no file, no cache folder)
// is left to FcInit itself, with its warnings and its fallbacks.
void LoadFontconfig()
{
	FcConfig* config = FcConfigCreate();
	bool usable = config != nullptr && FcConfigParseAndLoad(config, nullptr, FcTrue);
	if (usable) {
		FcStrList* caches = FcConfigGetCacheDirs(config);
		usable = caches != nullptr && FcStrListNext(caches) != nullptr;
		if (caches != nullptr)
			FcStrListDone(caches);
	}
	if (usable)
		usable = FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
	if (config != nullptr)
		FcConfigDestroy(config);
	if (!usable)
		FcInit();
}

// The load, on a thread that touches nothing a program's end destroys: a short program may end
// while it still runs.
void* LoadAndPrepare(void* allowed)
{
	pthread_setname_np(pthread_self(), "fontconfig");
	if (allowed != nullptr) {
		// Once started elsewhere it may run anywhere again.
		sched_setaffinity(0, sizeof(cpu_set_t), static_cast<cpu_set_t*>(allowed));
		delete static_cast<cpu_set_t*>(allowed);
	}
	LoadFontconfig();
	FontconfigLoad& load = Load();
	{
		std::lock_guard<std::mutex> lock(load.lock);
		load.done = true;
	}
	load.over.notify_all();
	return nullptr;
}

// Starts the load on another processor than this thread's where there is one: left to the
// scheduler, a new thread may start on its creator's processor, and the creator then waits
// there until it has done.
bool StartLoadAside()
{
	pthread_attr_t attributes;
	if (pthread_attr_init(&attributes) != 0)
		return false;
	auto* allowed = new cpu_set_t;
	int here = sched_getcpu();
	if (here >= 0 && sched_getaffinity(0, sizeof(*allowed), allowed) == 0 && CPU_COUNT(allowed) > 1
		&& CPU_ISSET(here, allowed)) {
		cpu_set_t aside = *allowed;
		CPU_CLR(here, &aside);
		pthread_attr_setaffinity_np(&attributes, sizeof(aside), &aside);
	} else {
		delete allowed;
		allowed = nullptr;
	}
	pthread_t thread;
	int error = pthread_create(&thread, &attributes, LoadAndPrepare, allowed);
	pthread_attr_destroy(&attributes);
	if (error != 0) {
		delete allowed;
		return false;
	}
	pthread_detach(thread);
	return true;
}

} // namespace

const cairo_font_options_t* KitFontOptions()
{
	static cairo_font_options_t* sOptions = [] {
		cairo_font_options_t* options = cairo_font_options_create();
		cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
		cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
		cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
		return options;
	}();
	return sOptions;
}

TextContext::~TextContext()
{
	for (Entry& entry : fEntries)
		g_object_unref(entry.layout);
	if (fContext != nullptr)
		g_object_unref(fContext);
	if (fFontMap != nullptr)
		g_object_unref(fFontMap);
}

PangoContext* TextContext::Context()
{
	if (fContext == nullptr) {
		// Pango would otherwise load a configuration of its own meanwhile.
		WaitForFontconfig();
		// A map of the kit's own rather than pango's default, which is one per thread.
		fFontMap = pango_cairo_font_map_new();
		fContext = pango_font_map_create_context(fFontMap);
		pango_cairo_context_set_font_options(fContext, KitFontOptions());
	}
	return fContext;
}

PangoLayout* TextContext::Layout(const FontFace* face, const char* text, int32 length)
{
	std::string key((const char*)&face, sizeof(face));
	key.append(text, length);
	auto found = fIndex.find(key);
	if (found != fIndex.end()) {
		fEntries.splice(fEntries.begin(), fEntries, found->second);
		return found->second->layout;
	}
	PangoLayout* layout = pango_layout_new(Context());
	pango_layout_set_font_description(layout, face->description);
	pango_layout_set_single_paragraph_mode(layout, TRUE);
	if (g_utf8_validate(text, length, nullptr)) {
		pango_layout_set_text(layout, text, length);
	} else {
		gchar* valid = g_utf8_make_valid(text, length);
		pango_layout_set_text(layout, valid, -1);
		g_free(valid);
	}
	fEntries.push_front(Entry{key, layout});
	fIndex[key] = fEntries.begin();
	if (fEntries.size() > kCapacity) {
		fIndex.erase(fEntries.back().key);
		g_object_unref(fEntries.back().layout);
		fEntries.pop_back();
	}
	return layout;
}

std::recursive_mutex& TextLock()
{
	static std::recursive_mutex sLock;
	return sLock;
}

TextContext& SharedText()
{
	// Never freed: windows of other threads may still draw while static objects go.
	static TextContext* sText = new TextContext;
	return *sText;
}

float MeasureWidth(const FontFace* face, const char* text, int32 length)
{
	std::lock_guard<std::recursive_mutex> lock(TextLock());
	PangoRectangle logical;
	pango_layout_get_extents(SharedText().Layout(face, text, length), nullptr, &logical);
	return (float)logical.width / PANGO_SCALE;
}

PangoLayout* LayoutFor(const FontFace* face, const char* text, int32 length)
{
	return SharedText().Layout(face, text, length);
}

void StartFonts()
{
	FontconfigLoad& load = Load();
	{
		std::lock_guard<std::mutex> lock(load.lock);
		if (load.started)
			return;
		load.started = true;
	}
	if (!StartLoadAside())
		LoadAndPrepare(nullptr);
}

void WaitForFontconfig()
{
	FontconfigLoad& load = Load();
	std::unique_lock<std::mutex> lock(load.lock);
	load.over.wait(lock, [&] { return !load.started || load.done; });
}

} // namespace BPrivate
