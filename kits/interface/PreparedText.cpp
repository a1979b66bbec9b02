#include "PreparedText.h"

#include <hb.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace BPrivate {

namespace {

// Loading and first shaping the fonts of the first window takes longer than connecting to the
// display and making that window, so from the kit's first use the bold and fixed faces, and
// faces the first window's views are given, are loaded and first shaped "ahead", each over a
// font map of its own on a thread of its own (that work belongs to a map, and one thread would
// do it face after face); the first thread to lay out text in one of them takes its map over (a
// font map is used by one thread at a time). The plain face is loaded where it is first used:
// loading it ahead too, or handing the application thread's map of it to the thread that draws,
// bought under 2 ms of the first frame.
class PreparedText {
public:
	~PreparedText() { _Finish(); }

	void Start()
	{
		std::call_once(fStarted, [this] {
			// Harfbuzz frees its shared tables at exit, in handlers it registers when it first
			// makes them. Made here first, their handlers run after the one below, so a program
			// that ends while the fonts are still being prepared cannot pull them from under it.
			_MakeSharedShapingTables();
			sStarted = this;
			std::atexit([] { sStarted->_Finish(); });
			for (const BFont* font : {be_bold_font, be_fixed_font})
				_StartAhead(*font, FontAccess::Key(*font), true);
			fStartedAtAll = true;
		});
	}

	// Faces set from now on are loaded where they are first used: the first window is drawn.
	void Stop() { fDrawn = true; }

	// Starts loading a face the first window will use, over a map of its own, while that window
	// is still being built: when it is first drawn, it is ready. Only until text is first drawn.
	void Ahead(const BFont& font)
	{
		// Views set fonts as they draw too; once text is drawn, this reads a flag.
		if (fStartedAtAll && !fDrawn && FontAccess::Find(font) == nullptr)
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
	// The system faces start at once; faces of the program's own once those are loaded: loading
	// more fonts side by side, the threads wait for each other in fontconfig.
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
			if (!system) {
				std::unique_lock<std::mutex> lock(fAheadLock);
				fAheadChanged.wait(lock, [&] { return fSystemAheads == 0; });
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

	// A first shaping in the face makes its fallback list, which the window's first text would
	// otherwise wait for.
	void _Warm(TextContext& text, const FontFace* face)
	{
		pango_layout_get_extents(text.Layout(face, "Ag", 2), nullptr, nullptr);
	}

	std::atomic<bool> fStop{false};
	static constexpr size_t kMostAhead = 6;
	std::atomic<bool> fStartedAtAll{false};
	std::atomic<bool> fDrawn{false};
	// The faces loaded ahead.
	std::mutex fAheadLock;
	std::condition_variable fAheadChanged;
	int fSystemAheads = 0;
	std::list<AheadFace> fAheads;
	std::atomic<int> fLoadingAhead{0};
	std::vector<std::thread> fAheadThreads;
	std::once_flag fStarted;
	static inline PreparedText* sStarted = nullptr;
	std::mutex fJoinLock;
};

PreparedText sPreparedText;

} // namespace

void WaitForPreparedFace(const BFont& font)
{
	sPreparedText.WaitAhead(FontAccess::Key(font));
}

void StopPreparing()
{
	sPreparedText.Stop();
}

std::unique_ptr<TextContext> CollectAhead(const FontFace* face)
{
	return sPreparedText.Collect(face);
}

void PrepareText()
{
	sPreparedText.Start();
}

void PrepareFace(const BFont& font)
{
	sPreparedText.Ahead(font);
}

} // namespace BPrivate
