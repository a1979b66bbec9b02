#include "PreparedText.h"

#include <hb.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace BPrivate {

namespace {

// Loading and first shaping the fonts of the first window takes longer than connecting to the
// display and making that window, so from the kit's first use the bold and fixed faces, and
// faces the first window's views are given, are loaded and first shaped "ahead" on one thread,
// into the process's one font map. One thread, not one per face: the faces share the map and
// its lock, and fontconfig's matching, once done there, serves every thread. The plain face is
// loaded where it is first used: it is wanted at once.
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
			std::lock_guard<std::mutex> lock(fLock);
			for (const BFont* font : {be_bold_font, be_fixed_font})
				_Queue(*font);
			fStartedAtAll = true;
			fThread = std::thread([this] { _Prepare(); });
		});
	}

	// Faces set from now on are loaded where they are first used: the first window is drawn.
	void Stop()
	{
		std::lock_guard<std::mutex> lock(fLock);
		fDrawn = true;
		fChanged.notify_all();
	}

	// Queues a face the first window will use while that window is still being built: when it
	// is first drawn, it is ready. Only until text is first drawn.
	void Ahead(const BFont& font)
	{
		// Views set fonts as they draw too; once text is drawn, this reads a flag.
		if (!fStartedAtAll || fDrawn || FontAccess::Find(font) != nullptr)
			return;
		std::lock_guard<std::mutex> lock(fLock);
		_Queue(font);
	}

	// Returns once the face of that key, when it is being loaded ahead, is loaded.
	void WaitAhead(const std::string& key)
	{
		if (fPending.load() == 0)
			return;
		std::unique_lock<std::mutex> lock(fLock);
		fChanged.wait(lock, [&] {
			if (fLoading == key)
				return false;
			for (const auto& [queued, font] : fQueue) {
				if (queued == key)
					return false;
			}
			return true;
		});
	}

private:
	void _Queue(const BFont& font)
	{
		if (fStop || fQueued >= kMostAhead)
			return;
		std::string key = FontAccess::Key(font);
		if (key == fLoading)
			return;
		for (const auto& [queued, ignored] : fQueue) {
			if (queued == key)
				return;
		}
		fQueue.emplace_back(key, font);
		fQueued++;
		fPending++;
		fChanged.notify_all();
	}

	void _Prepare()
	{
		std::unique_lock<std::mutex> lock(fLock);
		for (;;) {
			// The window is drawn once its first text is: nothing comes after that.
			fChanged.wait(lock, [&] { return fStop || fDrawn || !fQueue.empty(); });
			if (fStop || fQueue.empty())
				break;
			auto [key, font] = fQueue.front();
			fQueue.pop_front();
			fLoading = key;
			lock.unlock();
			{
				std::lock_guard<std::recursive_mutex> textLock(TextLock());
				// A first shaping in the face makes its fallback list, which the window's first
				// text would otherwise wait for.
				const FontFace* face = FontAccess::Make(font);
				pango_layout_get_extents(SharedText().Layout(face, "Ag", 2), nullptr, nullptr);
			}
			lock.lock();
			fLoading.clear();
			fPending--;
			fChanged.notify_all();
		}
		fPending = 0;
		fQueue.clear();
		fChanged.notify_all();
	}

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
		std::lock_guard<std::mutex> join(fJoinLock);
		{
			std::lock_guard<std::mutex> lock(fLock);
			fStop = true;
			fChanged.notify_all();
		}
		if (fThread.joinable())
			fThread.join();
	}

	static constexpr int kMostAhead = 6;
	std::atomic<bool> fStartedAtAll{false};
	std::atomic<bool> fDrawn{false};
	// Guarded by fLock.
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fStop = false;
	std::deque<std::pair<std::string, BFont>> fQueue;
	std::string fLoading;
	int fQueued = 0;
	// Faces queued or loading; read without the lock to skip it once all are done.
	std::atomic<int> fPending{0};
	std::thread fThread;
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

void PrepareText()
{
	sPreparedText.Start();
}

void PrepareFace(const BFont& font)
{
	sPreparedText.Ahead(font);
}

} // namespace BPrivate
