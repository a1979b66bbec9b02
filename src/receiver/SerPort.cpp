#include "SerPort.h"

#include "DaemonSource.h"
#include "EvdevSource.h"
#include "KernelSource.h"
#include "ReceiverDeviceList.h"

#include <FingerPrint.h>

#include <StorageDefs.h>
#include <Timeout.h>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

const int kCodeLength = kFingerPrintLength;
const int kBufferLength = 32;
const bigtime_t kReleaseDelay = 200000;
const bigtime_t kPollInterval = 50000;
// A stop (StopRunning or KvThread::Abort) ends the pause at once, so it is one wait.
const bigtime_t kEmptyPassPause = 1000000;
// The port's time-out as the probe sets it; waiting for the rest of a code changes it a while.
const bigtime_t kPortTimeout = 150000;
// A code takes 6.25 ms on the line at 9600 bit/s, so a step that lands while one arrives sees only
// its first bytes; it waits this long, at most, for the rest.
const bigtime_t kRestOfCodeWait = 15000;
// A real receiver at 9600 bit/s delivers at most 8 codes in one 50 ms pass; the bound only keeps
// a device that streams without end (a broken USB adapter) from holding the worker in one step.
const int kMaxCodesPerStep = 1024;

// A source's wait ends at once when the link stops (a stop wakes it), so with no key down it
// waits for the source alone.
const bigtime_t kIdleSourceWait = B_INFINITE_TIMEOUT;
// A remote sends a code every 25 ms at the most; a receiver that gives far more (a daemon gone
// wrong, a device streaming garbage that decodes, a serial adapter faster than the IRman's line)
// would flood the program with messages, each of which may run a function. Codes beyond this many
// in a window are taken as the key still held, but not posted.
const int kMaxCodesPerWindow = 8;
const bigtime_t kCodeWindow = 50000;
// Device paths on this system are longer than the platform's 32-byte names.
const size_t kEntryLength = B_PATH_NAME_LENGTH;

} // namespace

bool SerPort::keyActive = false;
bigtime_t SerPort::releaseDeadline = 0;

SerPort::SerPort() : SerPort(nullptr)
{
}

SerPort::SerPort(SerPortObserver* observer)
{
	fObserver = observer;
	StartRunning();
}

SerPort::~SerPort()
{
	StopRunning();
	// The port closes as it is destroyed, then ~KvThread's Abort returns at once.
}

void SerPort::SetLooper(BLooper* target, std::function<status_t(BMessage*)> post)
{
	std::lock_guard<std::mutex> lock(fLooperLock);
	looper = target;
	fPost = target != nullptr ? std::move(post) : nullptr;
	if (target != nullptr && fFoundUndelivered) {
		fFoundUndelivered = false;
		BMessage found(kMsgReceiverFound);
		_Post(target, &found);
	}
}

void SerPort::_Post(BLooper* target, BMessage* message)
{
	if (fPost)
		fPost(message);
	else
		target->PostMessage(message, target, nullptr);
}

void SerPort::SetObserver(SerPortObserver* observer)
{
	fObserver = observer;
}

void SerPort::StartRunning()
{
	if (finished == 0)
		return;
	finished = 0;
	abortRequested = 0;
	fPauseSem = create_sem(0, "SerPortPause");
	fWakeDescriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	threadId = spawn_thread(KvThread::MainStarter, "Serial communicator", B_LOW_PRIORITY, this);
	if (threadId < 0) {
		// Nothing runs, so nothing will ever set the flag; a later stop must not wait for it.
		finished = 1;
		_DeletePauseSem();
		return;
	}
	resume_thread(threadId);
}

void SerPort::StopRunning()
{
	abortRequested = 1;
	_DeleteDataSem();
	WakeForStop();
	while (finished == 0)
		snooze(1000);
	_DeletePauseSem();
	// A worker stopped right after it started may have created its semaphore after the first
	// deletion; it would otherwise be left behind, taken by nobody.
	_DeleteDataSem();
	_CollectThread();
}

void SerPort::WakeForStop()
{
	// Ends the pause between empty passes now.
	if (fPauseSem >= 0)
		release_sem(fPauseSem);
	// And a source's wait.
	if (fWakeDescriptor >= 0) {
		uint64_t one = 1;
		if (write(fWakeDescriptor, &one, sizeof(one)) < 0) {
			// Full (it never is: it is read by nobody and made afresh each run): it wakes anyway.
		}
	}
}

void SerPort::_DeleteDataSem()
{
	sem_id sem = dataSem.exchange(-1);
	if (sem >= 0)
		delete_sem(sem);
}

void SerPort::_DeletePauseSem()
{
	// Only once the worker has finished: it waits on the semaphore without holding a reference.
	sem_id sem = fPauseSem.exchange(-1);
	if (sem >= 0)
		delete_sem(sem);
	if (fWakeDescriptor >= 0) {
		close(fWakeDescriptor);
		fWakeDescriptor = -1;
	}
}

bool SerPort::LockData()
{
	return acquire_sem(dataSem) == B_OK;
}

bool SerPort::LockDataButDontWait()
{
	return acquire_sem_etc(dataSem, 1, B_TIMEOUT, 0) == B_OK;
}

void SerPort::UnlockData()
{
	release_sem(dataSem);
}

void SerPort::SendMsg(int32 what)
{
	BMessage message(what);
	SendMsg(&message);
}

void SerPort::SendMsg(BMessage* message)
{
	std::lock_guard<std::mutex> lock(fLooperLock);
	BLooper* target = looper;
	if (target != nullptr)
		_Post(target, message);
	else if (message->what == kMsgReceiverFound)
		fFoundUndelivered = true;
}

void SerPort::SendKeyPressedMsg(uchar* code)
{
	BMessage message(kMsgKeyPressed);
	AddFingerPrint(&message, code);
	SendMsg(&message);
}

int32 SerPort::Main()
{
	FindReceiver();
	while (abortRequested == 0) {
		if (fSource) {
			// The source's own wait paces the step: codes come the moment they are decoded.
			_ReadSource();
		} else {
			Read();
			Write();
		}
		// A receiver that went away (an adapter pulled) is searched for again, so that plugging
		// it back in is enough; a link that only polled on would stay deaf until restarted.
		if (!port.IsOpen() && !fSource) {
			_Search();
			continue;
		}
		if (!fSource)
			snooze(kPollInterval);
	}
	finished = 1;
	return 0;
}

void SerPort::FindReceiver()
{
	dataSem = create_sem(1, "SerPortData");
	_Search();
}

void SerPort::_Search()
{
	if (abortRequested == 1)
		return;
	// A remote plugged in ends the pause between passes at once.
	struct HotPlugWatch {
		explicit HotPlugWatch(int* descriptor) : fDescriptor(descriptor) {}
		~HotPlugWatch() { *fDescriptor = -1; }
		void Update(const std::vector<std::string>& entries)
		{
			fWatch.Update(entries);
			*fDescriptor = fWatch.Descriptor();
		}
		int* fDescriptor;
		InputFolderWatch fWatch;
	} watch(&fHotPlug);

	for (;;) {
		bool openedAny = false;
		std::vector<SerPortDeviceResult> pass;
		std::vector<std::string> entries = ReceiverDeviceList();
		watch.Update(entries);
		for (const std::string& entry : entries) {
			if (abortRequested == 1)
				return;
			if (entry.size() >= kEntryLength) {
				// Not a path any device has; the entries after it are still searched.
				pass.push_back({std::string(), B_NAME_TOO_LONG});
				continue;
			}
			SerPortDeviceResult result{entry, B_OK};
			if (KindOfEntry(entry) != SourceKind::kSerialPort) {
				if (_OpenSource(entry, &result))
					return;
				pass.push_back(result);
				continue;
			}
			status_t opened = port.Open(entry.c_str());
			if (opened <= 0) {
				result.status = opened < 0 ? opened : B_ERROR;
				pass.push_back(result);
				continue;
			}
			openedAny = true;
			pass.push_back(result);
			if (_Probe()) {
				snooze(500000);
				uchar buffer[kBufferLength];
				port.Read(buffer, sizeof(buffer));
				_Found(entry);
				return;
			}
		}
		if (abortRequested == 1)
			return;
		if (SerPortObserver* observer = fObserver)
			observer->SearchPassEnded(pass);
		// A pass that probed no serial port took no time, and would otherwise start again at
		// once and keep a core busy for as long as no receiver is plugged in.
		if (!openedAny)
			_PauseBetweenPasses();
	}
}

bool SerPort::_OpenSource(const std::string& entry, SerPortDeviceResult* result)
{
	std::unique_ptr<KeySource> source;
	if (KindOfEntry(entry) == SourceKind::kKernelDevice)
		result->status = OpenKernelSource(entry.c_str(), &source);
	else if (KindOfEntry(entry) == SourceKind::kInputDevice)
		result->status = OpenEvdevSource(InputDevicePath(entry).c_str(), &source);
	else
		result->status = ConnectDaemonSource(DaemonSocketPath(entry).c_str(), &source);
	if (result->status != B_OK)
		return false;
	fSource = std::move(source);
	_Found(entry);
	return true;
}

void SerPort::_Found(const std::string& device)
{
	fReceiverDevice = device;
	SendMsg(kMsgReceiverFound);
	if (SerPortObserver* observer = fObserver)
		observer->ReceiverFound(device.c_str());
}

void SerPort::_ReadSource()
{
	bigtime_t timeout = kIdleSourceWait;
	if (keyActive)
		timeout = std::max<bigtime_t>(0, std::min(timeout, releaseDeadline - system_time() + 1));
	// Made afresh by each StartRunning, while the source may stay from an earlier run.
	fSource->SetWakeDescriptor(fWakeDescriptor);
	std::vector<KeyEvent> events;
	status_t status = fSource->WaitForEvents(timeout, &events);
	for (KeyEvent& event : events) {
		if (event.released)
			_Release();
		else
			_Deliver(event.code.data());
	}
	if (status != B_OK) {
		_LoseReceiver(status);
		// A device that opens but fails at once, or a daemon that hangs up on every client,
		// would otherwise be found and lost again without end, and 953 posted each time.
		_PauseBetweenPasses();
		return;
	}
	_ReleaseIfDue();
}

bool SerPort::_Probe()
{
	port.SetDataRate(B_9600_BPS);
	port.SetDataBits(B_DATA_BITS_8);
	port.SetStopBits(B_STOP_BITS_1);
	port.SetParityMode(B_NO_PARITY);
	port.SetFlowControl(0);
	port.SetBlocking(false);
	port.SetTimeout(kPortTimeout);

	uchar buffer[kBufferLength];
	snooze(200000);
	port.Read(buffer, sizeof(buffer));

	port.Write("I", 1);
	snooze(5000);
	port.Write("R", 1);
	snooze(200000);

	ssize_t length = port.Read(buffer, sizeof(buffer));
	return length == 2 && buffer[0] == 'O' && buffer[1] == 'K';
}

void SerPort::_PauseBetweenPasses()
{
	bigtime_t until = system_time() + kEmptyPassPause;
	while (abortRequested == 0) {
		bigtime_t left = until - system_time();
		if (left <= 0)
			return;
		if (fHotPlug >= 0) {
			pollfd entries[2] = {{fHotPlug, POLLIN, 0}, {fWakeDescriptor, POLLIN, 0}};
			int ready = poll(entries, fWakeDescriptor >= 0 ? 2 : 1, BPrivate::PollTimeout(left));
			if (ready > 0 && (entries[0].revents & POLLIN) != 0) {
				char events[4096];
				while (read(fHotPlug, events, sizeof(events)) > 0) {
				}
				return;
			}
			if (ready >= 0 || errno == EINTR)
				continue;
			// A poll that fails for good would fail again at once: the rest of the pause waits
			// without it rather than spin.
		}
		// Without a semaphore (none could be made) the pause still keeps its pace.
		if (acquire_sem_etc(fPauseSem, 1, B_RELATIVE_TIMEOUT, left) == B_BAD_SEM_ID)
			snooze(left);
	}
}

void SerPort::Read()
{
	// Closed after a loss: nothing to read, and the loss was told already.
	if (!port.IsOpen())
		return;
	uchar code[kCodeLength];
	// One bound for the whole step, so that a device trickling bytes cannot hold the worker in
	// it code after code.
	bigtime_t waitUntil = -1;
	for (int codes = 0; codes < kMaxCodesPerStep; codes++) {
		ssize_t length = port.Read(code, kCodeLength);
		if (length > 0 && length < kCodeLength) {
			if (waitUntil < 0)
				waitUntil = system_time() + kRestOfCodeWait;
			length = _ReadRestOfCode(code, length, waitUntil);
		}
		if (length < 0) {
			_LoseReceiver((status_t)length);
			return;
		}
		if (length != kCodeLength) {
			// Short reads count as no code; their bytes are dropped.
			break;
		}
		_Deliver(code);
	}

	_ReleaseIfDue();
}

void SerPort::_LoseReceiver(status_t error)
{
	if (SerPortObserver* observer = fObserver)
		observer->ReadFailed(fReceiverDevice.c_str(), error);
	// No release would come from a receiver that is gone, and no code reaches anyone while the
	// search runs: the key that was down is released now.
	_Release();
	port.Close();
	fSource.reset();
	std::lock_guard<std::mutex> lock(fLooperLock);
	// A find that nobody heard of needs no loss told either.
	if (fFoundUndelivered)
		fFoundUndelivered = false;
	else if (BLooper* target = looper)
		target->PostMessage(kMsgReceiverLost, target, nullptr);
}

void SerPort::_Deliver(uchar* code)
{
	// The monotonic clock: setting the wall clock must neither hold a key nor release it.
	bigtime_t now = system_time();
	if (now - fWindowStart >= kCodeWindow) {
		fWindowStart = now;
		fWindowCodes = 0;
	}
	if (fWindowCodes < kMaxCodesPerWindow) {
		fWindowCodes++;
		SendKeyPressedMsg(code);
	}
	keyActive = true;
	// A source that tells when the key goes up is not second-guessed: its first auto-repeat may
	// come later than the delay.
	releaseDeadline = fSource && fSource->TellsReleases() ? B_INFINITE_TIMEOUT
														  : now + kReleaseDelay;
}

void SerPort::_ReleaseIfDue()
{
	if (system_time() > releaseDeadline)
		_Release();
}

void SerPort::_Release()
{
	if (!keyActive)
		return;
	SendMsg(kMsgKeyReleased);
	keyActive = false;
}

ssize_t SerPort::_ReadRestOfCode(uchar* code, ssize_t length, bigtime_t until)
{
	port.SetBlocking(true);
	while (length < kCodeLength) {
		// A last look without waiting once the bound has passed: bytes already there still count.
		port.SetTimeout(std::max<bigtime_t>(until - system_time(), 0));
		ssize_t more = port.Read(code + length, kCodeLength - length);
		if (more <= 0) {
			if (more < 0)
				length = more;
			break;
		}
		length += more;
	}
	port.SetBlocking(false);
	port.SetTimeout(kPortTimeout);
	return length;
}

void SerPort::Write()
{
	// The receiver takes nothing while it delivers codes.
}
