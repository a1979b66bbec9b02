#include "Application.h"

#include "Clipboard.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace {

// Never destroyed: a window's thread may still unregister it while the program's statics are
// torn down at exit.
std::mutex& sWindowLock = *new std::mutex;
std::vector<std::pair<BWindow*, BLooper*>>& sWindows
	= *new std::vector<std::pair<BWindow*, BLooper*>>;

std::vector<std::pair<BWindow*, BLooper*>> WindowsSnapshot()
{
	std::lock_guard<std::mutex> lock(sWindowLock);
	return sWindows;
}

} // namespace

BApplication::BApplication(const char* signature) : BLooper(signature)
{
	_Init(signature, nullptr);
}

BApplication::BApplication(const char* signature, status_t* error) : BLooper(signature)
{
	_Init(signature, error);
}

void BApplication::_Init(const char* signature, status_t* error)
{
	if (be_app != nullptr) {
		fprintf(stderr, "BApplication: a second application object was created\n");
		fInitStatus = B_ALREADY_RUNNING;
	} else if (signature == nullptr || signature[0] == '\0') {
		fInitStatus = B_BAD_VALUE;
	} else {
		fSignature = signature;
		fInitStatus = B_OK;
		be_app = this;
		be_app_messenger = BMessenger(nullptr, this);
		be_clipboard = new BClipboard(nullptr);
	}
	if (error != nullptr)
		*error = fInitStatus;
}

BApplication::~BApplication()
{
	if (be_app == this) {
		delete be_clipboard;
		be_clipboard = nullptr;
		be_app = nullptr;
		be_app_messenger = BMessenger();
	}
}

thread_id BApplication::Run()
{
	if (fRunCalled.exchange(true)) {
		fprintf(stderr, "BApplication: Run() called twice\n");
		return B_ERROR;
	}
	fThread = find_thread(nullptr);
	// The constructor's lock is held by this thread; the loop takes it per dispatch.
	_UnlockFully();
	// ReadyToRun comes before anything posted while the application was being set up.
	{
		BMessage* ready = new BMessage(B_READY_TO_RUN);
		ready->fTarget = this;
		ready->fTargetToken = fToken;
		std::lock_guard<std::mutex> lock(fQueueLock);
		fQueue.push_front(ready);
	}
	_Loop();
	return fThread;
}

void BApplication::Quit()
{
	_StopLoop();
}

bool BApplication::QuitRequested()
{
	for (const auto& [window, looper] : WindowsSnapshot()) {
		if (!BLooper::IsValid(looper) || !looper->Lock())
			continue;
		if (!looper->QuitRequested()) {
			looper->Unlock();
			return false;
		}
		looper->Quit();
	}
	return true;
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (handler == this) {
		switch (message->what) {
			case B_READY_TO_RUN:
				ReadyToRun();
				return;
			case B_ABOUT_REQUESTED:
				AboutRequested();
				return;
			default:
				break;
		}
	}
	BLooper::DispatchMessage(message, handler);
}

void BApplication::ReadyToRun() {}

void BApplication::AboutRequested() {}

int32 BApplication::CountWindows() const
{
	std::lock_guard<std::mutex> lock(sWindowLock);
	return (int32)sWindows.size();
}

BWindow* BApplication::WindowAt(int32 index) const
{
	std::lock_guard<std::mutex> lock(sWindowLock);
	if (index < 0 || index >= (int32)sWindows.size())
		return nullptr;
	return sWindows[index].first;
}

void BApplication::_RegisterWindow(BWindow* window, BLooper* asLooper)
{
	std::lock_guard<std::mutex> lock(sWindowLock);
	sWindows.emplace_back(window, asLooper);
}

void BApplication::_UnregisterWindow(BWindow* window)
{
	std::lock_guard<std::mutex> lock(sWindowLock);
	for (auto it = sWindows.begin(); it != sWindows.end(); ++it) {
		if (it->first == window) {
			sWindows.erase(it);
			return;
		}
	}
}
