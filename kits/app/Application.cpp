#include "Application.h"

#include "Clipboard.h"
#include "RosterConnection.h"

#include <Path.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace {

// Never destroyed: a window's thread may still unregister it while the program's statics are
// torn down at exit.
std::mutex& sWindowLock = *new std::mutex;
std::vector<std::pair<BWindow*, BLooper*>>& sWindows =
	*new std::vector<std::pair<BWindow*, BLooper*>>;

std::vector<std::pair<BWindow*, BLooper*>> WindowsSnapshot()
{
	std::lock_guard<std::mutex> lock(sWindowLock);
	return sWindows;
}

// The handler that takes `message` after resolution; null when nobody in `looper` does.
BHandler* ResolveSpecifiers(BLooper* looper, BHandler* handler, BMessage* message)
{
	// Each round either pops a specifier or changes the handler; the bound keeps a resolver that
	// hands the message back and forth from looping for ever.
	for (int round = 0; round < 1024; round++) {
		int32 index = -1, what = 0;
		const char* property = nullptr;
		BMessage specifier;
		if (message->GetCurrentSpecifier(&index, &specifier, &what, &property) != B_OK)
			return handler;
		BHandler* next = handler->ResolveSpecifier(message, index, &specifier, what, property);
		if (next == nullptr)
			return nullptr;
		int32 after = -1;
		message->GetCurrentSpecifier(&after);
		if (next == handler && after == index)
			return handler;
		if (next->Looper() != looper) {
			BMessenger(next).SendMessage(message);
			return nullptr;
		}
		handler = next;
	}
	return handler;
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
		// The constructor holds the looper's lock, as adding loop sources needs.
		fRosterServer = std::make_unique<BPrivate::RosterServer>();
		fRegistrationStatus = fRosterServer->Start(this, signature);
		if (fRegistrationStatus != B_OK) {
			fprintf(stderr, "BApplication: \"%s\" is not reachable by other programs: %s%s\n",
				signature, strerror_status(fRegistrationStatus),
				fRegistrationStatus == B_PERMISSION_DENIED
					? " (the socket folder must be this user's own, mode 0700)"
					: "");
			fRosterServer.reset();
		}
	}
	if (error != nullptr)
		*error = fInitStatus;
}

BApplication::~BApplication()
{
	if (fRosterServer != nullptr && Lock()) {
		fRosterServer->Stop();
		fRosterServer.reset();
		Unlock();
	}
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

void BApplication::BeforeWait()
{
	if (fRosterServer != nullptr)
		fRosterServer->ResumeStalled();
}

status_t BApplication::GetAppInfo(app_info* info) const
{
	if (info == nullptr)
		return B_BAD_VALUE;
	if (fInitStatus != B_OK)
		return B_NO_INIT;
	info->thread = Thread();
	info->team = (team_id)getpid();
	info->flags = 0;
	strncpy(info->signature, fSignature.c_str(), B_MIME_TYPE_LENGTH - 1);
	info->signature[B_MIME_TYPE_LENGTH - 1] = '\0';
	char executable[B_PATH_NAME_LENGTH];
	ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
	if (length <= 0)
		return B_ENTRY_NOT_FOUND;
	executable[length] = '\0';
	return get_ref_for_path(executable, &info->ref);
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message == CurrentMessage())
		message->fHoldsReply = true;
	if (handler != nullptr && message->HasSpecifiers()) {
		handler = ResolveSpecifiers(this, handler, message);
		if (handler == nullptr)
			return;
	}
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

void BApplication::ReadyToRun()
{
}

void BApplication::AboutRequested()
{
}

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
