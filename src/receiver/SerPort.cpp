#include "SerPort.h"

#include <StorageDefs.h>

#include <algorithm>

namespace {

const int kCodeLength = 6;
const int kBufferLength = 32;
const bigtime_t kReleaseDelay = 200000;
const bigtime_t kPollInterval = 50000;
const bigtime_t kEmptyPassPause = 1000000;
// A stop through StopRunning ends the pause at once; the step bounds how late KvThread::Abort,
// which only sets the flag, is noticed, and keeps the idle worker to 20 wake-ups a second.
const bigtime_t kPauseStep = 50000;
// The port's time-out as the probe sets it; waiting for the rest of a code changes it a while.
const bigtime_t kPortTimeout = 150000;
// A code takes 6.25 ms on the line at 9600 bit/s, so a step that lands while one arrives sees only
// its first bytes; it waits this long, at most, for the rest.
const bigtime_t kRestOfCodeWait = 15000;
// A real receiver at 9600 bit/s delivers at most 8 codes in one 50 ms pass; the bound only keeps
// a device that streams without end (a broken USB adapter) from holding the worker in one step.
const int kMaxCodesPerStep = 1024;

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

void SerPort::SetLooper(BLooper* target)
{
	looper = target;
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
	// Ends the pause between empty passes now rather than at its next step.
	if (fPauseSem >= 0)
		release_sem(fPauseSem);
	while (finished == 0)
		snooze(1000);
	_DeletePauseSem();
	// A worker stopped right after it started may have created its semaphore after the first
	// deletion; it would otherwise be left behind, taken by nobody.
	_DeleteDataSem();
	_CollectThread();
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
	BLooper* target = looper;
	if (target != nullptr)
		target->PostMessage(message, target, nullptr);
}

void SerPort::SendKeyPressedMsg(uchar* code)
{
	BMessage message(kMsgKeyPressed);
	message.AddData("FingerPrint", B_STRING_TYPE, code, kCodeLength, true, 1);
	SendMsg(&message);
}

int32 SerPort::Main()
{
	FindReceiver();
	while (abortRequested == 0) {
		Read();
		Write();
		// A receiver that went away (an adapter pulled) is searched for again, so that plugging
		// it back in is enough; a link that only polled on would stay deaf until restarted.
		if (!port.IsOpen()) {
			_Search();
			continue;
		}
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
	bool found = false;
	int32 index = 0;
	if (abortRequested == 1)
		return;

	bool openedAny = false;
	std::vector<SerPortDeviceResult> pass;
	for (;;) {
		// Device paths on this system are longer than the platform's 32-byte names.
		char name[B_PATH_NAME_LENGTH];
		status_t status = port.GetDeviceName(index, name, sizeof(name));
		index++;
		if (status == B_NAME_TOO_LONG) {
			// Not a path any device has; the entries after it are still searched.
			pass.push_back({std::string(), status});
		} else if (status != B_OK) {
			index = 0;
			if (SerPortObserver* observer = fObserver)
				observer->SearchPassEnded(pass);
			pass.clear();
			// A pass that opened nothing would otherwise start again at once, and keep a core
			// busy for as long as no receiver is plugged in.
			if (!openedAny)
				_PauseBetweenPasses();
			openedAny = false;
		} else {
			status_t opened = port.Open(name);
			if (opened > 0) {
				openedAny = true;
				pass.push_back({name, B_OK});
				if (_Probe()) {
					found = true;
					fReceiverDevice = name;
					snooze(500000);
					uchar buffer[kBufferLength];
					port.Read(buffer, sizeof(buffer));
					SendMsg(kMsgReceiverFound);
					if (SerPortObserver* observer = fObserver)
						observer->ReceiverFound(name);
				}
			} else {
				pass.push_back({name, opened < 0 ? opened : B_ERROR});
			}
		}
		if (found || abortRequested == 1)
			return;
	}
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
		bigtime_t step = std::min(left, kPauseStep);
		// Without a semaphore (none could be made) the pause still keeps its pace.
		if (acquire_sem_etc(fPauseSem, 1, B_RELATIVE_TIMEOUT, step) == B_BAD_SEM_ID)
			snooze(step);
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
		SendKeyPressedMsg(code);
		keyActive = true;
		// The monotonic clock: setting the wall clock must neither hold a key nor release it.
		releaseDeadline = system_time() + kReleaseDelay;
	}

	if (keyActive && system_time() > releaseDeadline) {
		SendMsg(kMsgKeyReleased);
		keyActive = false;
	}
}

void SerPort::_LoseReceiver(status_t error)
{
	if (SerPortObserver* observer = fObserver)
		observer->ReadFailed(fReceiverDevice.c_str(), error);
	// No release would come from a receiver that is gone, and no code reaches anyone while the
	// search runs: the key that was down is released now.
	if (keyActive) {
		SendMsg(kMsgKeyReleased);
		keyActive = false;
	}
	port.Close();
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
