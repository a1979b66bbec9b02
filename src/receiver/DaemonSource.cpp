#include "DaemonSource.h"

#include "KeyNames.h"

#include <Timeout.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using BPrivate::DeadlineFor;
using BPrivate::PollTimeoutUntil;

namespace {

// A key line is some 40 bytes; one longer than this is not a key and is not kept.
const size_t kMaxLineLength = 1024;
// One read per Wait, so that a peer that sends without end cannot hold the caller.
const size_t kReadSize = 4096;
// A daemon replies long before this much has come; a peer that sends more without replying is
// not one, and keeping its keys would take memory without bound.
const size_t kMaxBytesBeforeReply = 65536;

const char kVersionCommand[] = "VERSION\n";

bool IsSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\r';
}

// Splits at runs of blanks; stops after `max` fields, so a count of `max` means "at least".
size_t SplitFields(std::string_view line, std::string_view* fields, size_t max)
{
	size_t count = 0;
	size_t at = 0;
	while (count < max) {
		while (at < line.size() && IsSpace(line[at]))
			at++;
		if (at == line.size())
			break;
		size_t end = at;
		while (end < line.size() && !IsSpace(line[end]))
			end++;
		fields[count++] = line.substr(at, end - at);
		at = end;
	}
	return count;
}

bool IsHex(std::string_view field, size_t maxDigits)
{
	if (field.empty() || field.size() > maxDigits)
		return false;
	return std::all_of(field.begin(), field.end(),
		[](char c) { return isxdigit((unsigned char)c) != 0; });
}

class DaemonSource : public KeySource {
public:
	explicit DaemonSource(int socket) : fSocket(socket) {}
	~DaemonSource() override { _Close(); }

	status_t AwaitVersionReply(bigtime_t deadline);
	status_t Wait(bigtime_t timeout, std::vector<KeyCode>* codes) override;

private:
	enum class Handshake { kWaiting, kAnswered, kBadAnswer };

	void _Feed(const char* data, size_t size, std::vector<KeyCode>* codes);
	void _TakeLine(std::vector<KeyCode>* codes);
	void _EndOfReply();
	status_t _Lose(status_t error);
	void _Close();

	int fSocket;
	status_t fLost = B_OK;
	// Keys that came with the reply to VERSION, for the first Wait.
	std::vector<KeyCode> fEarlyCodes;
	// The start of a line whose end has not come yet.
	std::string fLine;
	// The rest of a line too long to keep is passed over up to its end.
	bool fDiscarding = false;
	// Inside a reply block (BEGIN ... END), whose lines are not keys.
	bool fInReply = false;
	size_t fReplyLines = 0;
	std::string fReplyCommand;
	std::string fReplyResult;
	Handshake fHandshake = Handshake::kWaiting;
};

status_t DaemonSource::AwaitVersionReply(bigtime_t deadline)
{
	ssize_t sent;
	do
		sent = send(fSocket, kVersionCommand, sizeof(kVersionCommand) - 1, MSG_NOSIGNAL);
	while (sent < 0 && errno == EINTR);
	if (sent < 0)
		return errno == EPIPE || errno == ECONNRESET ? B_ERROR : status_from_errno(errno);
	if ((size_t)sent != sizeof(kVersionCommand) - 1)
		return B_TIMED_OUT;

	size_t received = 0;
	char buffer[kReadSize];
	while (fHandshake == Handshake::kWaiting) {
		pollfd descriptor{fSocket, POLLIN, 0};
		int ready = poll(&descriptor, 1, PollTimeoutUntil(deadline));
		if (ready < 0 && errno != EINTR)
			return status_from_errno(errno);
		if (ready == 0)
			return B_TIMED_OUT;
		if (ready < 0)
			continue;
		ssize_t count = recv(fSocket, buffer, sizeof(buffer), 0);
		if (count == 0 || (count < 0 && errno == ECONNRESET))
			return B_ERROR;
		if (count < 0) {
			if (errno == EINTR || errno == EAGAIN)
				continue;
			return status_from_errno(errno);
		}
		received += count;
		_Feed(buffer, count, &fEarlyCodes);
		if (fHandshake == Handshake::kWaiting && received >= kMaxBytesBeforeReply)
			return B_BAD_REPLY;
	}
	return fHandshake == Handshake::kAnswered ? B_OK : B_BAD_REPLY;
}

status_t DaemonSource::Wait(bigtime_t timeout, std::vector<KeyCode>* codes)
{
	if (fLost != B_OK)
		return fLost;
	bigtime_t deadline = DeadlineFor(timeout);
	if (!fEarlyCodes.empty()) {
		codes->insert(codes->end(), fEarlyCodes.begin(), fEarlyCodes.end());
		fEarlyCodes.clear();
		// Whatever else has come is taken along, but the caller has codes to handle now.
		deadline = system_time();
	}

	pollfd descriptors[2] = {{fSocket, POLLIN, 0}, {WakeDescriptor(), POLLIN, 0}};
	int ready;
	do
		ready = poll(descriptors, WakeDescriptor() >= 0 ? 2 : 1, PollTimeoutUntil(deadline));
	while (ready < 0 && errno == EINTR);
	if (ready < 0)
		return _Lose(status_from_errno(errno));
	// Woken (the link stops) or nothing came.
	if (ready == 0 || descriptors[0].revents == 0)
		return B_OK;
	if ((descriptors[0].revents & POLLNVAL) != 0)
		return _Lose(B_ERROR);

	// A hang-up is read too: what the daemon sent before it left comes first, then the end.
	char buffer[kReadSize];
	ssize_t count = recv(fSocket, buffer, sizeof(buffer), 0);
	if (count > 0) {
		_Feed(buffer, count, codes);
		return B_OK;
	}
	if (count == 0 || errno == ECONNRESET)
		return _Lose(B_ERROR);
	if (errno == EINTR || errno == EAGAIN)
		return B_OK;
	return _Lose(status_from_errno(errno));
}

void DaemonSource::_Feed(const char* data, size_t size, std::vector<KeyCode>* codes)
{
	while (size > 0) {
		const char* newline = (const char*)memchr(data, '\n', size);
		size_t length = newline != nullptr ? newline - data : size;
		if (!fDiscarding) {
			if (fLine.size() + length > kMaxLineLength) {
				fLine.clear();
				fDiscarding = true;
			} else
				fLine.append(data, length);
		}
		if (newline == nullptr)
			return;
		if (!fDiscarding)
			_TakeLine(codes);
		fLine.clear();
		fDiscarding = false;
		data += length + 1;
		size -= length + 1;
	}
}

void DaemonSource::_TakeLine(std::vector<KeyCode>* codes)
{
	std::string_view fields[5];
	size_t count = SplitFields(fLine, fields, 5);
	if (fInReply) {
		if (count == 1 && fields[0] == "END") {
			_EndOfReply();
			return;
		}
		size_t index = fReplyLines++;
		if (index == 0)
			fReplyCommand.assign(fields[0]);
		else if (index == 1)
			fReplyResult.assign(fields[0]);
		return;
	}
	if (count == 1 && fields[0] == "BEGIN") {
		fInReply = true;
		fReplyLines = 0;
		fReplyCommand.clear();
		fReplyResult.clear();
		return;
	}
	if (count == 4 && IsHex(fields[0], 16) && IsHex(fields[1], 8)) {
		KeyCode code = DaemonFingerprint(std::string(fields[3]), std::string(fields[2]));
		RememberKeyName(code.data(), std::string(fields[2]));
		codes->push_back(code);
		return;
	}
	// A daemon sends nothing else; a peer that does before it has replied is not one.
	if (fHandshake == Handshake::kWaiting)
		fHandshake = Handshake::kBadAnswer;
}

void DaemonSource::_EndOfReply()
{
	fInReply = false;
	// Other blocks are the daemon's broadcasts (SIGHUP on a reload), not the reply waited for.
	if (fHandshake != Handshake::kWaiting || fReplyCommand != "VERSION")
		return;
	fHandshake = fReplyResult == "SUCCESS" || fReplyResult == "ERROR" ? Handshake::kAnswered
																	  : Handshake::kBadAnswer;
}

status_t DaemonSource::_Lose(status_t error)
{
	fLost = error;
	fLine.clear();
	_Close();
	return error;
}

void DaemonSource::_Close()
{
	if (fSocket >= 0)
		close(fSocket);
	fSocket = -1;
}

status_t CheckDaemon(std::unique_ptr<DaemonSource> daemon, bigtime_t deadline,
	std::unique_ptr<KeySource>* source)
{
	if (status_t status = daemon->AwaitVersionReply(deadline); status != B_OK)
		return status;
	*source = std::move(daemon);
	return B_OK;
}

} // namespace

const bigtime_t kDaemonReplyWait = 1000000;

status_t ConnectDaemonSource(const char* socketPath, std::unique_ptr<KeySource>* source)
{
	if (socketPath == nullptr || socketPath[0] == '\0' || source == nullptr)
		return B_BAD_VALUE;
	source->reset();
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	size_t length = strlen(socketPath);
	if (length >= sizeof(address.sun_path))
		return B_NAME_TOO_LONG;
	memcpy(address.sun_path, socketPath, length + 1);

	bigtime_t deadline = system_time() + kDaemonReplyWait;
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return status_from_errno(errno);
	auto daemon = std::make_unique<DaemonSource>(fd);
	int result;
	do
		result = connect(fd, (const sockaddr*)&address, sizeof(address));
	while (result < 0 && errno == EINTR);
	if (result < 0) {
		switch (errno) {
			case ENOENT:
			case ENOTDIR:
				return B_ENTRY_NOT_FOUND;
			case ECONNREFUSED:
				return B_ERROR;
			// A listener whose backlog is full takes no one now.
			case EAGAIN:
				return B_TIMED_OUT;
			default:
				return status_from_errno(errno);
		}
	}
	return CheckDaemon(std::move(daemon), deadline, source);
}

status_t ConnectDaemonSocket(int socket, std::unique_ptr<KeySource>* source, bigtime_t replyWait)
{
	if (socket < 0)
		return B_BAD_VALUE;
	auto daemon = std::make_unique<DaemonSource>(socket);
	if (source == nullptr)
		return B_BAD_VALUE;
	source->reset();
	int flags = fcntl(socket, F_GETFL);
	if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0)
		return status_from_errno(errno);
	return CheckDaemon(std::move(daemon), DeadlineFor(replyWait), source);
}

KeyCode DaemonFingerprint(const std::string& remote, const std::string& button)
{
	uint64 hash = Fnv1a64(remote.data(), remote.size());
	hash = Fnv1a64(" ", 1, hash);
	hash = Fnv1a64(button.data(), button.size(), hash);
	KeyCode code;
	for (size_t i = 0; i < code.size(); i++)
		code[i] = (uchar)(hash >> (56 - 8 * i));
	return code;
}
