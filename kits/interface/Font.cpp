#include "Font.h"

#include "FontPrivate.h"

#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

// The platform's system fonts: a 10-point plain face, a 12-point bold one and a 12-point
// monospace one. Constant-initialised, so they are usable from any static initialiser.
static constinit BFont sPlainFont(BFont::_Kind::kSans, 10.0f, false);
static constinit BFont sBoldFont(BFont::_Kind::kSans, 12.0f, true);
static constinit BFont sFixedFont(BFont::_Kind::kMono, 12.0f, false);

const BFont* be_plain_font = &sPlainFont;
const BFont* be_bold_font = &sBoldFont;
const BFont* be_fixed_font = &sFixedFont;

namespace {

const char* AliasFor(BFont::_Kind kind)
{
	return kind == BFont::_Kind::kMono ? "monospace" : "sans-serif";
}

std::string Lower(const char* text)
{
	std::string result(text != nullptr ? text : "");
	for (char& c : result)
		c = (char)std::tolower((unsigned char)c);
	return result;
}

struct StyleTraits {
	PangoWeight weight = PANGO_WEIGHT_NORMAL;
	PangoStyle slant = PANGO_STYLE_NORMAL;
	PangoStretch stretch = PANGO_STRETCH_NORMAL;
};

// Style names differ between families ("Roman", "Book", "Regular"); only the words that change
// the weight, the slant or the width matter.
StyleTraits TraitsOf(const std::string& style)
{
	std::string s = Lower(style.c_str());
	StyleTraits traits;
	if (s.find("extrabold") != std::string::npos || s.find("black") != std::string::npos
		|| s.find("heavy") != std::string::npos)
		traits.weight = PANGO_WEIGHT_HEAVY;
	else if (s.find("semibold") != std::string::npos || s.find("demibold") != std::string::npos)
		traits.weight = PANGO_WEIGHT_SEMIBOLD;
	else if (s.find("bold") != std::string::npos)
		traits.weight = PANGO_WEIGHT_BOLD;
	else if (s.find("extralight") != std::string::npos || s.find("thin") != std::string::npos)
		traits.weight = PANGO_WEIGHT_ULTRALIGHT;
	else if (s.find("light") != std::string::npos)
		traits.weight = PANGO_WEIGHT_LIGHT;
	if (s.find("italic") != std::string::npos)
		traits.slant = PANGO_STYLE_ITALIC;
	else if (s.find("oblique") != std::string::npos)
		traits.slant = PANGO_STYLE_OBLIQUE;
	if (s.find("condensed") != std::string::npos)
		traits.stretch = PANGO_STRETCH_CONDENSED;
	return traits;
}

int FcWeightOf(PangoWeight weight)
{
	switch (weight) {
		case PANGO_WEIGHT_HEAVY:
			return FC_WEIGHT_BLACK;
		case PANGO_WEIGHT_SEMIBOLD:
			return FC_WEIGHT_SEMIBOLD;
		case PANGO_WEIGHT_BOLD:
			return FC_WEIGHT_BOLD;
		case PANGO_WEIGHT_ULTRALIGHT:
			return FC_WEIGHT_EXTRALIGHT;
		case PANGO_WEIGHT_LIGHT:
			return FC_WEIGHT_LIGHT;
		default:
			return FC_WEIGHT_REGULAR;
	}
}

// Asks fontconfig which installed font it would pick; the family and style it names.
void MatchFont(const char* family, const StyleTraits& traits, std::string* foundFamily,
	std::string* foundStyle)
{
	FcPattern* pattern = FcPatternCreate();
	FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)family);
	FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightOf(traits.weight));
	FcPatternAddInteger(pattern, FC_SLANT,
		traits.slant == PANGO_STYLE_ITALIC
			? FC_SLANT_ITALIC
			: (traits.slant == PANGO_STYLE_OBLIQUE ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN));
	FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
	FcDefaultSubstitute(pattern);
	FcResult result = FcResultNoMatch;
	FcPattern* match = FcFontMatch(nullptr, pattern, &result);
	FcPatternDestroy(pattern);
	if (foundFamily != nullptr)
		*foundFamily = family;
	if (foundStyle != nullptr)
		foundStyle->clear();
	if (match == nullptr)
		return;
	FcChar8* value = nullptr;
	if (foundFamily != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
		*foundFamily = (const char*)value;
	if (foundStyle != nullptr && FcPatternGetString(match, FC_STYLE, 0, &value) == FcResultMatch)
		*foundStyle = (const char*)value;
	FcPatternDestroy(match);
}

// The installed family of that name (fontconfig compares without regard to case), with its
// own spelling; empty when there is none.
std::string InstalledFamily(const char* family, const char* style)
{
	FcPattern* pattern = FcPatternCreate();
	FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)family);
	if (style != nullptr && style[0] != '\0')
		FcPatternAddString(pattern, FC_STYLE, (const FcChar8*)style);
	FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
	FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
	FcObjectSetDestroy(objects);
	FcPatternDestroy(pattern);
	std::string found;
	if (fonts != nullptr) {
		std::string wanted = Lower(family);
		for (int i = 0; i < fonts->nfont && found.empty(); i++) {
			FcChar8* value = nullptr;
			for (int n = 0;
				 FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &value) == FcResultMatch; n++) {
				if (Lower((const char*)value) == wanted) {
					found = (const char*)value;
					break;
				}
			}
		}
		FcFontSetDestroy(fonts);
	}
	return found;
}

// The family fontconfig picks for the system's sans or monospace alias, looked up once.
const std::string& DefaultFamily(BFont::_Kind kind)
{
	static std::once_flag onceSans, onceMono;
	static std::string sans, mono;
	std::once_flag& once = kind == BFont::_Kind::kMono ? onceMono : onceSans;
	std::string& name = kind == BFont::_Kind::kMono ? mono : sans;
	std::call_once(once, [&] { MatchFont(AliasFor(kind), StyleTraits(), &name, nullptr); });
	return name;
}

void CopyName(char* destination, size_t capacity, const char* source)
{
	snprintf(destination, capacity, "%s", source != nullptr ? source : "");
}

} // namespace

// ---- BFont ----

BFont::BFont()
{
	*this = *be_plain_font;
}

BFont::BFont(const BFont* font)
{
	*this = font != nullptr ? *font : *be_plain_font;
}

bool BFont::operator==(const BFont& other) const
{
	return BPrivate::FontAccess::PangoFamily(*this) == BPrivate::FontAccess::PangoFamily(other)
		&& BPrivate::FontAccess::EffectiveStyle(*this)
		== BPrivate::FontAccess::EffectiveStyle(other)
		&& fSize == other.fSize && fShear == other.fShear && fRotation == other.fRotation
		&& fSpacing == other.fSpacing && fEncoding == other.fEncoding && Face() == other.Face()
		&& fFlags == other.fFlags;
}

status_t BFont::SetFamilyAndStyle(const font_family family, const font_style style)
{
	if (family == nullptr) {
		if (style == nullptr)
			return B_BAD_VALUE;
		std::string current = BPrivate::FontAccess::PangoFamily(*this);
		if (fFamily[0] == '\0')
			current = DefaultFamily(fKind);
		if (InstalledFamily(current.c_str(), style).empty())
			return B_NAME_NOT_FOUND;
		CopyName(fStyle, sizeof(fStyle), style);
		fFace = 0;
		return B_OK;
	}
	std::string found = InstalledFamily(family, style);
	if (found.empty())
		return B_NAME_NOT_FOUND;
	CopyName(fFamily, sizeof(fFamily), found.c_str());
	CopyName(fStyle, sizeof(fStyle), style);
	fBold = false;
	fFace = 0;
	return B_OK;
}

status_t BFont::SetFamilyAndFace(const font_family family, uint16 face)
{
	if (family != nullptr) {
		std::string found = InstalledFamily(family, nullptr);
		if (found.empty())
			return B_NAME_NOT_FOUND;
		CopyName(fFamily, sizeof(fFamily), found.c_str());
	}
	SetFace(face);
	return B_OK;
}

void BFont::GetFamilyAndStyle(font_family* family, font_style* style) const
{
	std::string name = fFamily[0] != '\0' ? std::string(fFamily) : DefaultFamily(fKind);
	if (family != nullptr)
		CopyName(*family, sizeof(font_family), name.c_str());
	if (style != nullptr) {
		std::string effective = BPrivate::FontAccess::EffectiveStyle(*this);
		std::string found;
		MatchFont(name.c_str(), TraitsOf(effective), nullptr, &found);
		CopyName(*style, sizeof(font_style), found.empty() ? effective.c_str() : found.c_str());
	}
}

void BFont::SetSize(float size)
{
	// Pango refuses sizes it cannot scale to; the platform's sizes stay well inside this.
	fSize = std::clamp(size, 1.0f, 10000.0f);
}

void BFont::SetFace(uint16 face)
{
	fFace = face;
	bool bold = (face & B_BOLD_FACE) != 0;
	bool italic = (face & B_ITALIC_FACE) != 0;
	const char* style = bold ? (italic ? "Bold Italic" : "Bold") : (italic ? "Italic" : "");
	CopyName(fStyle, sizeof(fStyle), style);
	fBold = false;
}

uint16 BFont::Face() const
{
	if (fFace != 0)
		return fFace;
	StyleTraits traits = TraitsOf(BPrivate::FontAccess::EffectiveStyle(*this));
	uint16 face = 0;
	if (traits.weight >= PANGO_WEIGHT_SEMIBOLD)
		face |= B_BOLD_FACE;
	if (traits.slant != PANGO_STYLE_NORMAL)
		face |= B_ITALIC_FACE;
	return face != 0 ? face : (uint16)B_REGULAR_FACE;
}

float BFont::StringWidth(const char* string) const
{
	return StringWidth(string, string != nullptr ? (int32)strlen(string) : 0);
}

float BFont::StringWidth(const char* string, int32 length) const
{
	if (string == nullptr || length <= 0)
		return 0;
	return BPrivate::MeasureWidth(BPrivate::FontAccess::FaceFor(*this), string, length);
}

void BFont::GetHeight(font_height* height) const
{
	if (height != nullptr)
		*height = BPrivate::FontAccess::FaceFor(*this)->height;
}

void BFont::PrintToStream() const
{
	font_family family;
	font_style style;
	GetFamilyAndStyle(&family, &style);
	printf("BFont { %s (%s) %.1f pt }\n", family, style, fSize);
}

// ---- shared faces and per-thread layouts ----

namespace BPrivate {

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

class TextContext;

namespace {
// The context a face asked for ahead of its use was loaded in, once that is done; null when
// there is none (the face was not asked for, is still loading or was collected already).
std::unique_ptr<TextContext> CollectAhead(const FontFace* face);
} // namespace

// The text layouts of one thread, over a font map of its own, or for the faces prepared at
// start-up, over the map each was loaded in.
class TextContext {
public:
	TextContext() = default;
	TextContext(const TextContext&) = delete;
	TextContext& operator=(const TextContext&) = delete;
	~TextContext()
	{
		for (Entry& entry : fEntries)
			g_object_unref(entry.layout);
		if (fContext != nullptr)
			g_object_unref(fContext);
		if (fFontMap != nullptr)
			g_object_unref(fFontMap);
	}

	PangoContext* Context()
	{
		if (fContext == nullptr) {
			// A font map of the thread's own, not pango's per-thread default: that one is never
			// released, and with it every font it has loaded.
			fFontMap = pango_cairo_font_map_new();
			fContext = pango_font_map_create_context(fFontMap);
			pango_cairo_context_set_font_options(fContext, KitFontOptions());
		}
		return fContext;
	}

	// From now on, text in `face` is laid out over the font map of `other`, where the face is
	// loaded already.
	void Adopt(const FontFace* face, std::unique_ptr<TextContext> other)
	{
		fAdopted[face] = std::move(other);
	}

	PangoContext* ContextFor(const FontFace* face)
	{
		auto found = fAdopted.find(face);
		if (found == fAdopted.end()) {
			std::unique_ptr<TextContext> ahead = CollectAhead(face);
			if (ahead == nullptr)
				return Context();
			found = fAdopted.emplace(face, std::move(ahead)).first;
		}
		return found->second->Context();
	}

	PangoLayout* Layout(const FontFace* face, const char* text, int32 length)
	{
		std::string key((const char*)&face, sizeof(face));
		key.append(text, length);
		auto found = fIndex.find(key);
		if (found != fIndex.end()) {
			fEntries.splice(fEntries.begin(), fEntries, found->second);
			return found->second->layout;
		}
		PangoLayout* layout = pango_layout_new(ContextFor(face));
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

private:
	static constexpr size_t kCapacity = 512;
	struct Entry {
		std::string key;
		PangoLayout* layout;
	};
	PangoFontMap* fFontMap = nullptr;
	PangoContext* fContext = nullptr;
	std::list<Entry> fEntries;
	std::unordered_map<std::string, std::list<Entry>::iterator> fIndex;
	std::unordered_map<const FontFace*, std::unique_ptr<TextContext>> fAdopted;
};

namespace {

// Starting fontconfig and loading the first fonts takes longer than connecting to the display
// and making a window, so it is done on threads of their own from the kit's first use: a text
// context with the system fonts loaded and measured, handed whole to the first thread that
// measures or draws text (a font map is used by one thread at a time): the application's when it
// lays out its first window, else that window's. It waits for it if it is not ready yet, as it
// would have waited for fontconfig. Later threads find fontconfig started and the faces'
// metrics cached. The bold and fixed faces, and faces the first window's views are given, are
// loaded and first shaped "ahead", each over a font map of its own on a thread of its own (that
// work belongs to a map, and one thread would do it face after face); the first thread to lay
// out text in one of them takes its map over.
class PreparedText {
public:
	~PreparedText() { _Finish(); }

	void Start()
	{
		std::call_once(fStarted, [this] {
			{
				std::lock_guard<std::mutex> lock(fLock);
				fMeasuring = true;
			}
			// Harfbuzz frees its shared tables at exit, in handlers it registers when it first
			// makes them. Made here first, their handlers run after the one below, so a program
			// that ends while the fonts are still being prepared cannot pull them from under it.
			_MakeSharedShapingTables();
			sStarted = this;
			std::atexit([] { sStarted->_Finish(); });
			for (const BFont* font : {be_bold_font, be_fixed_font})
				_StartAhead(*font, FontAccess::Key(*font), true);
			fWorker = std::thread([this] { _Prepare(); });
			fStartedAtAll = true;
		});
	}

	// Returns once the system fonts are measured, or at once when that never started; or sooner,
	// once `enough` (asked under the lock) says so.
	template <typename Enough>
	void Wait(Enough enough)
	{
		std::unique_lock<std::mutex> lock(fLock);
		fChanged.wait(lock, [&] { return !fMeasuring || enough(); });
	}

	// Runs `use` with the context made ready at start-up while no thread has taken it for
	// drawing: a thread that only measures (the application's, building its first window)
	// leaves it to the one that draws, which would otherwise load every face again. False when
	// it was taken or never started.
	template <typename Use>
	bool Borrow(Use use)
	{
		std::unique_lock<std::mutex> lock(fLock);
		fChanged.wait(lock, [this] { return !fMeasuring; });
		if (fReady == nullptr)
			return false;
		use(*fReady);
		return true;
	}

	// The context made ready at start-up, or null when it was taken or never started.
	std::unique_ptr<TextContext> Take()
	{
		std::unique_lock<std::mutex> lock(fLock);
		fChanged.wait(lock, [this] { return !fMeasuring; });
		fTaken = true;
		return std::move(fReady);
	}

	// Starts loading a face the first window will use, over a map of its own, while that window
	// is still being built: when it is first drawn, it is ready. Only before the context made at
	// start-up is taken; later faces are loaded where they are first used.
	void Ahead(const BFont& font)
	{
		// Views set fonts as they draw too; once the start-up context is taken, this reads a flag.
		if (fStartedAtAll && !fTaken && FontAccess::Find(font) == nullptr)
			_StartAhead(font, FontAccess::Key(font), false);
	}

	// Returns once the face of that key, when it is being loaded ahead, is loaded.
	void WaitAhead(const std::string& key)
	{
		if (fLoadingAhead.load() == 0)
			return;
		std::unique_lock<std::mutex> lock(fAheadLock);
		fAheadChanged.wait(lock, [&] {
			for (const AheadFace& ahead : fAheads) {
				if (ahead.key == key && !ahead.done)
					return false;
			}
			return true;
		});
	}

	std::unique_ptr<TextContext> Collect(const FontFace* face)
	{
		std::lock_guard<std::mutex> lock(fAheadLock);
		for (AheadFace& ahead : fAheads) {
			if (ahead.done && ahead.face == face && ahead.text != nullptr)
				return std::move(ahead.text);
		}
		return nullptr;
	}

private:
	// The system faces start once fontconfig has; faces of the program's own once those are
	// loaded: loading more fonts side by side, the threads wait for each other in fontconfig.
	void _StartAhead(const BFont& font, const std::string& key, bool system)
	{
		std::lock_guard<std::mutex> lock(fAheadLock);
		if (fStop || fAheads.size() >= kMostAhead)
			return;
		for (const AheadFace& ahead : fAheads) {
			if (ahead.key == key)
				return;
		}
		fAheads.push_back(AheadFace{key, nullptr, false, std::make_unique<TextContext>()});
		AheadFace* ahead = &fAheads.back();
		fLoadingAhead++;
		if (system)
			fSystemAheads++;
		fAheadThreads.emplace_back([this, font, ahead, system] {
			{
				std::unique_lock<std::mutex> lock(fAheadLock);
				fAheadChanged.wait(lock,
					[&] { return system ? fFontconfigStarted : fSystemAheads == 0; });
			}
			const FontFace* face = nullptr;
			if (!fStop) {
				face = FontAccess::FaceFor(font, *ahead->text);
				_Warm(*ahead->text, face);
			}
			std::lock_guard<std::mutex> lock(fAheadLock);
			ahead->face = face;
			ahead->done = true;
			fLoadingAhead--;
			if (system)
				fSystemAheads--;
			fAheadChanged.notify_all();
		});
	}

	struct AheadFace {
		std::string key;
		const FontFace* face;
		bool done;
		std::unique_ptr<TextContext> text;
	};

	static void _MakeSharedShapingTables()
	{
		hb_buffer_t* buffer = hb_buffer_create();
		hb_buffer_add_utf8(buffer, "Ag", 2, 0, 2);
		hb_buffer_guess_segment_properties(buffer);
		hb_font_t* font = hb_font_create(hb_face_get_empty());
		hb_shape(font, buffer, nullptr, 0);
		hb_font_destroy(font);
		hb_buffer_destroy(buffer);
	}

	void _Finish()
	{
		fStop = true;
		std::lock_guard<std::mutex> lock(fJoinLock);
		if (fWorker.joinable())
			fWorker.join();
		std::vector<std::thread> aheads;
		{
			std::lock_guard<std::mutex> aheadLock(fAheadLock);
			aheads.swap(fAheadThreads);
		}
		for (std::thread& ahead : aheads)
			ahead.join();
		// Released with the rest of the fonts' state, not as late as static destruction.
		std::lock_guard<std::mutex> aheadLock(fAheadLock);
		fAheads.clear();
	}

	void _Prepare()
	{
		FcInit();
		{
			std::lock_guard<std::mutex> lock(fAheadLock);
			fFontconfigStarted = true;
			fAheadChanged.notify_all();
		}
		// The plain face's map is the context's own, for every face but the other system ones.
		auto made = std::make_unique<TextContext>();
		if (!fStop)
			FontAccess::FaceFor(*be_plain_font, *made);
		std::lock_guard<std::mutex> lock(fLock);
		fReady = std::move(made);
		fMeasuring = false;
		fChanged.notify_all();
	}

	// A first shaping in the face makes its fallback list, which the window's first text would
	// otherwise wait for.
	void _Warm(TextContext& text, const FontFace* face)
	{
		pango_layout_get_extents(text.Layout(face, "Ag", 2), nullptr, nullptr);
	}

	std::mutex fLock;
	std::condition_variable fChanged;
	std::unique_ptr<TextContext> fReady;
	bool fMeasuring = false;
	std::atomic<bool> fStop{false};
	static constexpr size_t kMostAhead = 6;
	std::atomic<bool> fStartedAtAll{false};
	std::atomic<bool> fTaken{false};
	// The faces loaded ahead; after fLock when both are held.
	std::mutex fAheadLock;
	std::condition_variable fAheadChanged;
	bool fFontconfigStarted = false;
	int fSystemAheads = 0;
	std::list<AheadFace> fAheads;
	std::atomic<int> fLoadingAhead{0};
	std::vector<std::thread> fAheadThreads;
	std::once_flag fStarted;
	static inline PreparedText* sStarted = nullptr;
	std::mutex fJoinLock;
	std::thread fWorker;
};

PreparedText sPreparedText;

std::unique_ptr<TextContext> CollectAhead(const FontFace* face)
{
	return sPreparedText.Collect(face);
}

thread_local std::unique_ptr<TextContext> tText;

TextContext& ThreadText()
{
	if (tText == nullptr) {
		tText = sPreparedText.Take();
		if (tText == nullptr)
			tText = std::make_unique<TextContext>();
	}
	return *tText;
}

std::mutex sFaceLock;
std::unordered_map<std::string, std::unique_ptr<FontFace>>& Faces()
{
	static auto* sFaces = new std::unordered_map<std::string, std::unique_ptr<FontFace>>;
	return *sFaces;
}

} // namespace

std::string FontAccess::PangoFamily(const BFont& font)
{
	return font.fFamily[0] != '\0' ? std::string(font.fFamily) : std::string(AliasFor(font.fKind));
}

std::string FontAccess::EffectiveStyle(const BFont& font)
{
	if (font.fStyle[0] != '\0')
		return font.fStyle;
	return font.fBold ? "Bold" : "";
}

void FontAccess::Assign(BFont* target, const BFont& source, uint32 mask)
{
	if (mask & B_FONT_FAMILY_AND_STYLE) {
		target->fKind = source.fKind;
		memcpy(target->fFamily, source.fFamily, sizeof(target->fFamily));
		memcpy(target->fStyle, source.fStyle, sizeof(target->fStyle));
		target->fBold = source.fBold;
		target->fFace = source.fFace;
	}
	if (mask & B_FONT_SIZE)
		target->fSize = source.fSize;
	if (mask & B_FONT_SHEAR)
		target->fShear = source.fShear;
	if (mask & B_FONT_ROTATION)
		target->fRotation = source.fRotation;
	if (mask & B_FONT_SPACING)
		target->fSpacing = source.fSpacing;
	if (mask & B_FONT_ENCODING)
		target->fEncoding = source.fEncoding;
	if ((mask & B_FONT_FACE) && !(mask & B_FONT_FAMILY_AND_STYLE))
		target->SetFace(source.Face());
	if (mask & B_FONT_FLAGS)
		target->fFlags = source.fFlags;
}

const FontFace* FontAccess::FaceFor(const BFont& font)
{
	sPreparedText.WaitAhead(Key(font));
	if (const FontFace* face = Find(font))
		return face;
	sPreparedText.Wait([&] { return Find(font) != nullptr; });
	if (const FontFace* face = Find(font))
		return face;
	const FontFace* face = nullptr;
	if (tText == nullptr
		&& sPreparedText.Borrow([&](TextContext& text) { face = FaceFor(font, text); }))
		return face;
	return FaceFor(font, ThreadText());
}

std::string FontAccess::Key(const BFont& font)
{
	// Asked for at every string drawn, so the key is made without formatting.
	std::string key = PangoFamily(font) + '\n' + EffectiveStyle(font) + '\n';
	key.append((const char*)&font.fSize, sizeof(font.fSize));
	key.append((const char*)&font.fFace, sizeof(font.fFace));
	return key;
}

const FontFace* FontAccess::Find(const BFont& font)
{
	std::string key = Key(font);
	std::lock_guard<std::mutex> lock(sFaceLock);
	auto found = Faces().find(key);
	return found != Faces().end() ? found->second.get() : nullptr;
}

const FontFace* FontAccess::FaceFor(const BFont& font, TextContext& text)
{
	if (const FontFace* found = Find(font))
		return found;
	std::string family = PangoFamily(font);
	std::string style = EffectiveStyle(font);
	uint16 face = font.fFace;
	std::string key = Key(font);

	StyleTraits traits = TraitsOf(style);
	if ((face & B_BOLD_FACE) != 0)
		traits.weight = PANGO_WEIGHT_BOLD;
	if ((face & B_ITALIC_FACE) != 0)
		traits.slant = PANGO_STYLE_ITALIC;
	auto made = std::make_unique<FontFace>();
	made->description = pango_font_description_new();
	pango_font_description_set_family(made->description, family.c_str());
	pango_font_description_set_weight(made->description, traits.weight);
	pango_font_description_set_style(made->description, traits.slant);
	pango_font_description_set_stretch(made->description, traits.stretch);
	pango_font_description_set_absolute_size(made->description, font.fSize * PANGO_SCALE);

	made->height = MeasureFace(text.Context(), made->description);

	std::lock_guard<std::mutex> lock(sFaceLock);
	// When another thread made the same face meanwhile, the first one stays.
	auto where = Faces().emplace(key, std::move(made)).first;
	return where->second.get();
}

font_height MeasureFace(PangoContext* context, const PangoFontDescription* description)
{
	// The face's own extents, rounded as pango rounds them with hinted metrics; pango's
	// metrics call would shape a sample text first, which costs three times the loading.
	PangoFont* font = pango_font_map_load_font(pango_context_get_font_map(context), context,
		description);
	if (font == nullptr)
		return font_height{};
	hb_font_extents_t extents = {};
	hb_font_get_extents_for_direction(pango_font_get_hb_font(font), HB_DIRECTION_LTR, &extents);
	g_object_unref(font);
	float ascent = (float)PANGO_PIXELS_CEIL(extents.ascender);
	float descent = (float)PANGO_PIXELS_CEIL(-extents.descender);
	float height = (float)PANGO_PIXELS_CEIL(
		extents.ascender - extents.descender + extents.line_gap);
	return font_height{ascent, descent, std::max(0.0f, height - ascent - descent)};
}

void PrepareText()
{
	sPreparedText.Start();
}

void PrepareFace(const BFont& font)
{
	sPreparedText.Ahead(font);
}

float MeasureWidth(const FontFace* face, const char* text, int32 length)
{
	auto measure = [&](TextContext& context) {
		PangoRectangle logical;
		pango_layout_get_extents(context.Layout(face, text, length), nullptr, &logical);
		return (float)logical.width / PANGO_SCALE;
	};
	float width = 0;
	if (tText == nullptr
		&& sPreparedText.Borrow([&](TextContext& context) { width = measure(context); }))
		return width;
	return measure(ThreadText());
}

PangoLayout* LayoutFor(const FontFace* face, const char* text, int32 length)
{
	return ThreadText().Layout(face, text, length);
}

} // namespace BPrivate
