// An application object run on a thread of its own, so a test can talk to it from outside.
#pragma once

#include <Application.h>
#include <TestSupport.h>

#include <atomic>
#include <functional>
#include <thread>

namespace tovaris_test {

template <typename App>
class AppThread {
public:
	// `make` runs on the new thread and returns the application it is to run.
	explicit AppThread(std::function<App*()> make)
	{
		fThread = std::thread([this, make] {
			App* app = make();
			fApp = app;
			fReady = true;
			app->Run();
			delete app;
			fApp = nullptr;
		});
		WaitUntil([this] { return fReady.load(); });
	}
	~AppThread() { Quit(); }
	AppThread(const AppThread&) = delete;
	AppThread& operator=(const AppThread&) = delete;

	App* operator->() const { return fApp; }
	App* Get() const { return fApp; }

	void Quit()
	{
		if (!fThread.joinable())
			return;
		be_app_messenger.SendMessage(B_QUIT_REQUESTED);
		fThread.join();
	}

private:
	std::thread fThread;
	std::atomic<App*> fApp{nullptr};
	std::atomic<bool> fReady{false};
};

} // namespace tovaris_test
