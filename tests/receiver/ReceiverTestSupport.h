// A looper that records what the receiver link posts, and an observer that records its search.
#pragma once

#include <SerPort.h>

#include <Looper.h>
#include <Message.h>
#include <OS.h>

#include <TestSupport.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace tovaris_test {

struct PostedEvent {
	uint32 what = 0;
	// "FingerPrint" when it is a fixed-size B_STRING_TYPE field, with its number of items.
	std::string code;
	int32 codeItems = 0;
	bigtime_t when = 0;
};

class RecordingLooper : public BLooper {
public:
	RecordingLooper() : BLooper("recording looper") {}

	void MessageReceived(BMessage* message) override
	{
		PostedEvent event;
		event.what = message->what;
		event.when = system_time();
		const void* data = nullptr;
		ssize_t size = 0;
		type_code type = 0;
		bool fixedSize = false;
		if (message->FindData("FingerPrint", B_STRING_TYPE, &data, &size) == B_OK
			&& message->GetInfo("FingerPrint", &type, &fixedSize) == B_OK && fixedSize) {
			event.code.assign(static_cast<const char*>(data), size);
			message->GetInfo("FingerPrint", &type, &event.codeItems);
		}
		std::lock_guard<std::mutex> lock(fLock);
		fEvents.push_back(event);
	}

	std::vector<PostedEvent> Events()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fEvents;
	}

	int Count(uint32 what)
	{
		int count = 0;
		for (const PostedEvent& event : Events())
			count += event.what == what;
		return count;
	}

	bool WaitForCount(uint32 what, int count,
		std::chrono::milliseconds timeout = std::chrono::seconds(10))
	{
		return WaitUntil([&] { return Count(what) >= count; }, timeout);
	}

	// Ends the looper's thread; the looper deletes itself.
	void Stop()
	{
		if (Lock())
			Quit();
	}

private:
	std::mutex fLock;
	std::vector<PostedEvent> fEvents;
};

struct SearchPass {
	std::vector<SerPortDeviceResult> devices;
	bigtime_t when = 0;
};

class RecordingObserver : public SerPortObserver {
public:
	void SearchPassEnded(const std::vector<SerPortDeviceResult>& devices) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fPasses.push_back({devices, system_time()});
	}
	void ReceiverFound(const char* device) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fFound.push_back(device);
	}
	void ReadFailed(const char* device, status_t error) override
	{
		std::lock_guard<std::mutex> lock(fLock);
		fFailures.push_back({system_time(), error});
	}

	std::vector<SearchPass> Passes()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fPasses;
	}
	std::vector<std::string> Found()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fFound;
	}
	// The devices found once `count` have been: the link tells the observer after it posts 953,
	// so a test that has seen the message may be ahead of the observer.
	std::vector<std::string> FoundOnce(size_t count)
	{
		tovaris_test::WaitUntil([&] { return Found().size() >= count; });
		return Found();
	}
	std::vector<std::pair<bigtime_t, status_t>> Failures()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fFailures;
	}

private:
	std::mutex fLock;
	std::vector<SearchPass> fPasses;
	std::vector<std::string> fFound;
	std::vector<std::pair<bigtime_t, status_t>> fFailures;
};

// Sets the device list for the links created while it lives (before they start, so that no
// worker reads the environment while it changes); no folder of input devices is searched beside
// it.
class ScopedPortList {
public:
	explicit ScopedPortList(const std::string& value)
		: fVariable(TOVARIS_SERIAL_PORTS_VARIABLE, value.c_str())
	{
	}

private:
	ScopedEnv fVariable;
	ScopedEnv fNoInputFolder{"TOVARIS_INPUT_DEVICES", nullptr};
};

} // namespace tovaris_test
