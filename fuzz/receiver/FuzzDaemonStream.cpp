// A LIRC daemon's stream, through the daemon source: the input is what the peer of a socketpair
// sends, from the reply to VERSION on. Whatever it is, the check ends without waiting, no more
// codes come than lines, and the end of the stream is a loss that stays.
//
// Input: a control byte, then the stream. Control 0: the whole stream is there, and ended, before
// the check. Otherwise the stream comes in chunks of that many bytes: the first for the check,
// which then must not wait, each later one drained by waits before the next is sent.
#include <DaemonSource.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Past the most a peer may send before it has replied, and within a socket's send buffer.
const size_t kMaxStream = 69632;

// Sends what the socket takes at once: the harness never blocks on a full buffer.
size_t Send(int peer, const uint8_t* data, size_t size)
{
	ssize_t sent = send(peer, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
	return sent < 0 ? 0 : (size_t)sent;
}

size_t Unread(int socket)
{
	int unread = 0;
	if (ioctl(socket, FIONREAD, &unread) != 0)
		abort();
	return (size_t)unread;
}

bool IsClosed(int descriptor)
{
	return fcntl(descriptor, F_GETFD) < 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	size_t chunk = data[0];
	data++;
	size = std::min(size - 1, kMaxStream);

	int ends[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
		abort();
	int peer = ends[1];
	// Our own look at what the source has not read yet.
	int look = fcntl(ends[0], F_DUPFD_CLOEXEC, 0);
	if (look < 0)
		abort();

	size_t sent = Send(peer, data, chunk == 0 ? size : std::min(chunk, size));
	// A stream cut short by the buffer is still a stream.
	if (chunk == 0)
		size = sent;
	bool ended = sent == size;
	if (ended)
		shutdown(peer, SHUT_WR);
	std::unique_ptr<KeySource> source;
	status_t status = ConnectDaemonSocket(ends[0], &source, ended ? kDaemonReplyWait : 0);
	if ((status == B_OK) != (source != nullptr))
		abort();
	if (status != B_OK) {
		// An ended stream is answered or refused, never waited out.
		if (status != B_ERROR && status != B_BAD_REPLY && (ended || status != B_TIMED_OUT))
			abort();
		if (!IsClosed(ends[0]))
			abort();
		close(look);
		close(peer);
		return 0;
	}

	std::vector<KeyCode> codes;
	size_t waits = 0;
	while (!ended) {
		while (Unread(look) > 0) {
			if (source->Wait(0, &codes) != B_OK || ++waits > size)
				abort();
		}
		size_t more = Send(peer, data + sent, std::min(chunk, size - sent));
		if (more == 0)
			abort();
		sent += more;
		if (sent == size) {
			shutdown(peer, SHUT_WR);
			ended = true;
		}
	}
	// Each wait with bytes there reads at least one, then one more sees the end.
	status_t lost;
	while ((lost = source->Wait(0, &codes)) == B_OK) {
		if (++waits > size + 2)
			abort();
	}
	if (lost != B_ERROR)
		abort();
	size_t kept = codes.size();
	if (source->Wait(B_INFINITE_TIMEOUT, &codes) != lost || codes.size() != kept)
		abort();
	if (kept > (size_t)std::count(data, data + sent, '\n'))
		abort();
	source.reset();
	if (!IsClosed(ends[0]))
		abort();
	close(look);
	close(peer);
	return 0;
}
