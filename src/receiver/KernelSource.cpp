#include "KernelSource.h"

#include "KeyNames.h"

#include <libevdev/libevdev.h>

#include <SupportDefs.h>
#include <Timeout.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/lirc.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

using BPrivate::PollTimeout;

namespace {

// The kernel hands over whole records; a read takes at most this many, so that a device that
// streams without end cannot hold the caller.
const int kRecordsPerRead = 64;

class DeviceIo : public LircIo {
public:
	explicit DeviceIo(int descriptor) : fDescriptor(descriptor) {}
	~DeviceIo() override { close(fDescriptor); }
	int Descriptor() override { return fDescriptor; }

	status_t GetFeatures(uint32* features) override
	{
		__u32 value = 0;
		if (ioctl(fDescriptor, LIRC_GET_FEATURES, &value) != 0)
			return errno == ENOTTY ? B_DEV_INVALID_IOCTL : status_from_errno(errno);
		*features = value;
		return B_OK;
	}

	status_t SetReceiveMode(uint32 mode) override
	{
		__u32 value = mode;
		if (ioctl(fDescriptor, LIRC_SET_REC_MODE, &value) != 0)
			return errno == ENOTTY ? B_DEV_INVALID_IOCTL : status_from_errno(errno);
		return B_OK;
	}

private:
	int fDescriptor;
};

class KernelSource : public KeySource {
public:
	explicit KernelSource(std::unique_ptr<LircIo> io) : fIo(std::move(io)) {}

	status_t Wait(bigtime_t timeout, std::vector<KeyCode>* codes) override
	{
		if (fLost != B_OK)
			return fLost;
		pollfd entries[2] = {{fIo->Descriptor(), POLLIN, 0}, {WakeDescriptor(), POLLIN, 0}};
		int ready = poll(entries, WakeDescriptor() >= 0 ? 2 : 1, PollTimeout(timeout));
		if (ready < 0)
			return errno == EINTR ? B_OK : _Lose(status_from_errno(errno));
		// Woken (the link stops) or nothing came.
		if (ready == 0 || entries[0].revents == 0)
			return B_OK;
		if ((entries[0].revents & POLLIN) == 0)
			return _Lose(B_DEV_NOT_READY);

		lirc_scancode records[kRecordsPerRead];
		ssize_t length = read(fIo->Descriptor(), records, sizeof(records));
		if (length < 0) {
			if (errno == EAGAIN || errno == EINTR)
				return B_OK;
			return _Lose(status_from_errno(errno));
		}
		// The device is gone (a pulled receiver; the test's pipe closed by its writer).
		if (length == 0)
			return _Lose(B_DEV_NOT_READY);
		// The kernel never splits a record, so a read of another size is not records at all.
		if (length % sizeof(lirc_scancode) != 0)
			return B_OK;
		for (ssize_t i = 0; i < length / (ssize_t)sizeof(lirc_scancode); i++) {
			// A protocol this build does not know may be a newer kernel's; it may also be a
			// damaged record, and a code that cannot be taught back reliably is worse than none.
			if (records[i].rc_proto > RC_PROTO_MAX)
				continue;
			KeyCode code = KernelFingerprint(records[i].rc_proto, records[i].scancode);
			// The key code of the receiver's keymap, where it has one for the scancode.
			const char* name = records[i].keycode != 0
				? libevdev_event_code_get_name(EV_KEY, records[i].keycode)
				: nullptr;
			if (name != nullptr)
				RememberKeyName(code.data(), name);
			codes->push_back(code);
		}
		return B_OK;
	}

private:
	status_t _Lose(status_t error)
	{
		fLost = error;
		return error;
	}

	std::unique_ptr<LircIo> fIo;
	status_t fLost = B_OK;
};

} // namespace

status_t OpenLircIo(const char* path, std::unique_ptr<LircIo>* io)
{
	int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (descriptor < 0)
		return status_from_errno(errno);
	io->reset(new DeviceIo(descriptor));
	return B_OK;
}

status_t OpenKernelSource(std::unique_ptr<LircIo> io, std::unique_ptr<KeySource>* source)
{
	uint32 features = 0;
	status_t status = io->GetFeatures(&features);
	if (status != B_OK)
		return status;
	if ((features & LIRC_CAN_REC_SCANCODE) == 0)
		return B_UNSUPPORTED;
	status = io->SetReceiveMode(LIRC_MODE_SCANCODE);
	if (status != B_OK)
		return status;
	source->reset(new KernelSource(std::move(io)));
	return B_OK;
}

status_t OpenKernelSource(const char* path, std::unique_ptr<KeySource>* source)
{
	std::unique_ptr<LircIo> io;
	status_t status = OpenLircIo(path, &io);
	if (status != B_OK)
		return status;
	return OpenKernelSource(std::move(io), source);
}

KeyCode KernelFingerprint(uint16 protocol, uint64 scancode)
{
	KeyCode code;
	code[0] = (uchar)protocol;
	for (int i = 1; i < 6; i++)
		code[i] = (uchar)(scancode >> (8 * (5 - i)));
	return code;
}
