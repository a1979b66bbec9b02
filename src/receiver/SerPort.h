// The link to the infrared receiver: a worker thread that finds the receiver (an IRman on a serial
// port, a kernel lirc device, an input device that is a remote or a LIRC daemon) and then takes 6-byte key codes from it, posting
// them as messages to one looper.
#pragma once

#include "KeySource.h"
#include "KvThread.h"

// Posts kMsgKeyPressed, kMsgKeyReleased, kMsgReceiverFound and kMsgReceiverLost to the target
// looper (handler: the looper itself).
#include <MessageCodes.h>

#include <Looper.h>
#include <Message.h>
#include <OS.h>
#include <SerialPort.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What one pass of the search saw of one device.
struct SerPortDeviceResult {
	std::string name;
	// What Open gave: B_OK for a serial device that opened (and did not answer the probe), else
	// its error (B_PERMISSION_DENIED, B_BUSY, B_ENTRY_NOT_FOUND, ...). B_NAME_TOO_LONG for a list
	// entry too long to be a device path; `name` is empty then. A kernel device that cannot
	// receive scancodes gives B_UNSUPPORTED, a daemon socket what ConnectDaemonSource gave.
	status_t status = B_OK;
};

// Lets a program tell the user why no receiver turns up. The link itself reports nothing; these
// calls come on the worker thread, and must not block it or call back into the link.
class SerPortObserver {
public:
	virtual ~SerPortObserver() = default;
	// A pass over the whole device list ended without finding the receiver. `devices` holds every
	// device of the pass in list order, and is empty when the list was.
	virtual void SearchPassEnded(const std::vector<SerPortDeviceResult>& devices) {}
	// The receiver answered on `device`; called right after 953 is posted.
	virtual void ReceiverFound(const char* device) {}
	// A read step could not read from the receiver's device (it was unplugged or hung up).
	// Called once per loss: the link then closes the port and searches again.
	virtual void ReadFailed(const char* device, status_t error) {}
};

class SerPort : public KvThread {
public:
	// Starts the worker at once (as StartRunning); it searches for the receiver on its own.
	SerPort();
	// The same, with an observer (not owned) set before the worker starts, so that it sees the
	// first pass too.
	explicit SerPort(SerPortObserver* observer);
	// Stops the worker (abortRequested, the data semaphore deleted, wait until finished), then
	// closes the port.
	~SerPort() override;
	int32 Main() override;

	// The target of all later events (not owned). While it is null, events are dropped, except
	// that a receiver found meanwhile is told to the looper set next: a receiver that answers at
	// once (a kernel device, a daemon) is found before the program has a looper to tell.
	// `post`, where given, delivers in place of the looper's PostMessage (a target that passes
	// events on may hand them further without its own thread).
	void SetLooper(BLooper* looper, std::function<status_t(BMessage*)> post = nullptr);
	// Clears finished, then abortRequested, and spawns and resumes "Serial communicator" at
	// priority 5. Does nothing while a worker still runs.
	void StartRunning();
	// Requests the stop, deletes the data semaphore (waiters in LockData get false) and waits in
	// 1 ms steps until the worker has finished. The port stays open.
	void StopRunning();

	// The data lock offered to users of the link; the worker never takes it.
	bool LockData();
	bool LockDataButDontWait();
	void UnlockData();

	// Posts a copy of the message to the looper, with the looper as handler and no reply target.
	void SendMsg(int32 what);
	void SendMsg(BMessage* message);
	// Posts 950 with the 6 bytes at `code` as "FingerPrint".
	void SendKeyPressedMsg(uchar* code);

	// Worker-thread steps, called from Main; the worker stopped, the owner may call them too.
	void FindReceiver();
	void Read();
	void Write();

	// The observer (not owned) for later calls; null for none.
	void SetObserver(SerPortObserver* observer);

	BSerialPort port;
	std::atomic<sem_id> dataSem{-1};
	std::atomic<BLooper*> looper{nullptr};

	// The read state, one set for the process (the program has one link); only the worker
	// touches it while it runs. keyActive: a code was posted and its release was not.
	// releaseDeadline: system_time() of the last code plus 200 ms.
	static bool keyActive;
	static bigtime_t releaseDeadline;

protected:
	void WakeForStop() override;

private:
	// Under fLooperLock.
	void _Post(BLooper* target, BMessage* message);
	// Goes through the device list until the receiver answers or a stop is requested.
	void _Search();
	// After a failed read: tells the observer, releases a key that was down, closes the port or
	// the source, which sends the worker back to the search, and posts kMsgReceiverLost.
	void _LoseReceiver(status_t error);
	// Sets up and probes the open device; true when it answered "OK".
	bool _Probe();
	// After a pass that opened no device: 1 s in one wait, ended by a stop.
	void _PauseBetweenPasses();
	// Opens a kernel device or a daemon socket; true when it is the receiver.
	bool _OpenSource(const std::string& entry, SerPortDeviceResult* result);
	// One step with a found key source: waits for codes (until the release is due while a key is
	// down, else a long while a stop ends at once), posts them, and the release once the key has
	// been silent long enough.
	void _ReadSource();
	void _Found(const std::string& device);
	// One code of either kind of receiver: posted unless its window has had its share, and the key
	// held for another release delay either way.
	void _Deliver(uchar* code);
	// Posts the release of a key that was down once it has been silent long enough.
	void _ReleaseIfDue();
	// Posts the release of a key that is down, now.
	void _Release();
	// Waits until `until` (system_time) for the rest of a code of which `length` bytes came;
	// returns the bytes it then has, or a read error.
	ssize_t _ReadRestOfCode(uchar* code, ssize_t length, bigtime_t until);
	void _DeleteDataSem();
	void _DeletePauseSem();

	std::atomic<SerPortObserver*> fObserver{nullptr};
	// Released by a stop to end the pause between empty passes; made and deleted by the owner
	// around each run of the worker.
	std::atomic<sem_id> fPauseSem{-1};
	// The device the receiver answered on; worker only.
	std::string fReceiverDevice;
	// The receiver when it is not a serial port; worker only.
	std::unique_ptr<KeySource> fSource;
	// Written by StopRunning to end a source's wait; made and closed by the owner around each run
	// of the worker.
	int fWakeDescriptor = -1;
	// Readable when an input device is added while the search runs; worker only.
	int fHotPlug = -1;
	// The codes posted in the window that started then; worker only.
	bigtime_t fWindowStart = 0;
	int fWindowCodes = 0;
	// Orders SetLooper against the worker's posts, so that a found receiver is told exactly once.
	std::mutex fLooperLock;
	std::function<status_t(BMessage*)> fPost;
	bool fFoundUndelivered = false;
};
