#include "RosterConnection.h"

#include "ReplyTarget.h"
#include "RosterFolder.h"
#include "RosterFrames.h"

#include <Handler.h>
#include <Looper.h>
#include <Timeout.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace BPrivate {

namespace {

// How long a sender waits for room in the backlog of a program that is slow to accept.
const bigtime_t kConnectPatience = 200000;

} // namespace

// ---- a sender's connection ----

// Holds the connection while it is a looper's source, and tells it when the looper lets go of it
// (the last reply read, or the looper gone).
struct Connection::Reader {
	explicit Reader(std::shared_ptr<Connection> connection) : connection(std::move(connection)) {}
	~Reader() { connection->_ReaderGone(this); }

	std::shared_ptr<Connection> connection;
};

Connection::~Connection()
{
	if (fDescriptor >= 0)
		close(fDescriptor);
}

status_t Connection::Open(const char* signature, std::shared_ptr<Connection>* connection)
{
	std::string path;
	status_t status = roster_socket_path(signature, &path);
	if (status != B_OK)
		return status == B_PERMISSION_DENIED ? status : B_BAD_VALUE;
	int error = 0;
	int fd = roster_connect(path, &error);
	for (bigtime_t until = system_time() + kConnectPatience;
		 fd < 0 && error == EAGAIN && system_time() < until;) {
		snooze(1000);
		fd = roster_connect(path, &error);
	}
	if (fd < 0)
		return B_BAD_VALUE;
	// The folder is private already; the listener's credentials say the same of the socket.
	ucred credentials{};
	socklen_t length = sizeof(credentials);
	if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
		|| credentials.uid != geteuid()) {
		close(fd);
		return B_PERMISSION_DENIED;
	}
	std::shared_ptr<Connection> result(new Connection);
	result->fDescriptor = fd;
	result->fPeer = credentials.pid;
	*connection = std::move(result);
	return B_OK;
}

bool Connection::IsOpen() const
{
	if (fBroken)
		return false;
	pollfd descriptor{fDescriptor, POLLRDHUP, 0};
	return poll(&descriptor, 1, 0) == 0;
}

void Connection::_Break()
{
	// The descriptor stays until the connection goes, so that a reader on another thread never
	// meets a number reused meanwhile; its reads end at once.
	if (!fBroken.exchange(true))
		shutdown(fDescriptor, SHUT_RDWR);
}

status_t Connection::_Send(const BMessage& message, uint32 flags, uint32 id, bigtime_t timeout)
{
	std::lock_guard<std::mutex> lock(fWriteLock);
	if (fBroken)
		return B_BAD_PORT_ID;
	fBuffer.clear();
	if (status_t status = append_frame(&fBuffer, message, flags, id); status != B_OK)
		return status;
	size_t written = 0;
	status_t status = write_until(fDescriptor, fBuffer.data(), fBuffer.size(), DeadlineFor(timeout),
		&written);
	// Half a frame would make the rest of the stream unreadable.
	if (status != B_OK && (written > 0 || status == B_BAD_PORT_ID))
		_Break();
	return status;
}

status_t Connection::Post(const BMessage& message, bigtime_t timeout)
{
	return _Send(message, 0, 0, timeout);
}

status_t Connection::Post(const BMessage& message, BHandler* replyTo, bigtime_t timeout)
{
	BLooper* looper = replyTo != nullptr ? replyTo->Looper() : nullptr;
	if (looper == nullptr)
		return B_BAD_HANDLER;
	uint32 id = fNextRequest++;
	{
		std::lock_guard<std::mutex> lock(fReadLock);
		if ((int32)fPending.size() >= kMaxPendingReplies)
			fPending.erase(fPending.begin());
		fPending[id] = std::make_shared<HandlerReply>(BMessenger(replyTo, looper));
	}
	status_t status = _Send(message, kFrameWantsReply, id, timeout);
	if (status == B_OK && looper->Lock()) {
		status = _ReadOn(looper);
		looper->Unlock();
	} else if (status == B_OK)
		status = B_BAD_HANDLER;
	if (status != B_OK) {
		std::lock_guard<std::mutex> lock(fReadLock);
		// A failed send has no reply to wait for, not even B_NO_REPLY: the caller has its status.
		if (auto found = fPending.find(id); found != fPending.end()) {
			found->second->Forget();
			fPending.erase(found);
		}
	}
	return status;
}

status_t Connection::_ReadOn(BLooper* looper)
{
	std::lock_guard<std::mutex> lock(fReadLock);
	if (fReaderLooper != nullptr)
		return B_OK;
	auto reader = std::make_shared<Reader>(shared_from_this());
	const Reader* hold = reader.get();
	int32 source = looper->AddSource(fDescriptor, POLLIN,
		[reader = std::move(reader)](short events) { reader->connection->_ReadOnLoop(events); });
	if (source < 0)
		return source;
	fReaderLooper = looper;
	fReaderSource = source;
	fReaderHold = hold;
	return B_OK;
}

void Connection::_ReadOnLoop(short)
{
	BLooper* looper = nullptr;
	int32 source = -1;
	{
		// A request waiting on another thread reads meanwhile, and hands these replies on.
		std::unique_lock<std::mutex> lock(fReadLock, std::try_to_lock);
		if (!lock.owns_lock())
			return;
		bool open = _ReadAvailable();
		if (!open)
			fPending.clear();
		if (fPending.empty()) {
			// Forgotten at once: the source's end may come later than the next request.
			looper = fReaderLooper;
			source = fReaderSource;
			fReaderLooper = nullptr;
			fReaderSource = -1;
			fReaderHold = nullptr;
		}
	}
	// Outside the lock: the reader's end takes it.
	if (looper != nullptr)
		looper->RemoveSource(source);
}

void Connection::_ReaderGone(const Reader* reader)
{
	std::lock_guard<std::mutex> lock(fReadLock);
	if (fReaderHold != reader)
		return;
	fReaderLooper = nullptr;
	fReaderSource = -1;
	fReaderHold = nullptr;
}

bool Connection::_ReadAvailable()
{
	char buffer[16384];
	bool open = !fBroken;
	while (open) {
		ssize_t count = recv(fDescriptor, buffer, sizeof(buffer), MSG_DONTWAIT);
		if (count > 0) {
			fReader.Feed(buffer, count);
			continue;
		}
		if (count < 0 && errno == EINTR)
			continue;
		if (count < 0 && errno == EAGAIN)
			break;
		open = false;
	}
	for (;;) {
		Frame frame;
		status_t status = fReader.Next(&frame);
		if (status == B_WOULD_BLOCK)
			break;
		if (status != B_OK) {
			open = false;
			break;
		}
		_HandOut(frame);
	}
	if (!open)
		_Break();
	return open;
}

void Connection::_HandOut(Frame& frame)
{
	// Replies to requests that gave up waiting, and anything else, are passed over.
	if ((frame.flags & kFrameIsReply) == 0)
		return;
	if (auto waiting = fWaiting.find(frame.id); waiting != fWaiting.end()) {
		waiting->second = std::make_unique<BMessage>(frame.message);
		return;
	}
	if (auto pending = fPending.find(frame.id); pending != fPending.end()) {
		pending->second->Reply(frame.message, 0);
		fPending.erase(pending);
	}
}

status_t Connection::Request(const BMessage& message, BMessage* reply, bigtime_t deliveryTimeout,
	bigtime_t replyTimeout)
{
	uint32 id = fNextRequest++;
	{
		std::lock_guard<std::mutex> lock(fReadLock);
		fWaiting[id] = nullptr;
	}
	status_t status = _Send(message, kFrameWantsReply, id, deliveryTimeout);
	// The message did not go out in time, so the target has not got it: told apart from a reply
	// that is late, which is B_TIMED_OUT.
	if (status == B_TIMED_OUT)
		status = B_WOULD_BLOCK;
	bigtime_t deadline = DeadlineFor(replyTimeout);
	std::lock_guard<std::mutex> lock(fReadLock);
	while (status == B_OK) {
		// Read under the lock, so that no other reader takes this reply between a look and the
		// wait; a looper that reads for handlers finds the lock taken and leaves it to this one.
		bool open = _ReadAvailable();
		if (fWaiting[id] != nullptr) {
			*reply = *fWaiting[id];
			break;
		}
		if (!open) {
			status = fReader.Buffered() > 0 ? B_BAD_REPLY : B_BAD_PORT_ID;
			break;
		}
		pollfd descriptor{fDescriptor, POLLIN, 0};
		int ready = poll(&descriptor, 1, PollTimeoutUntil(deadline));
		if (ready < 0 && errno != EINTR)
			status = status_from_errno(errno);
		else if (ready == 0)
			status = B_TIMED_OUT;
	}
	fWaiting.erase(id);
	return status;
}

int32 Connection::CountPendingReplies() const
{
	std::lock_guard<std::mutex> lock(fReadLock);
	return (int32)fPending.size();
}

// ---- what the peers may hold ----

bool PeerBudget::Admit(int32 peer)
{
	if ((int32)fHeld.size() >= kMaxPeers)
		return false;
	fHeld.emplace(peer, 0);
	return true;
}

void PeerBudget::Leave(int32 peer)
{
	auto found = fHeld.find(peer);
	if (found == fHeld.end())
		return;
	fTotal -= found->second;
	fHeld.erase(found);
}

void PeerBudget::Hold(int32 peer, size_t bytes)
{
	auto found = fHeld.find(peer);
	if (found == fHeld.end())
		return;
	fTotal = fTotal - found->second + bytes;
	found->second = bytes;
}

int32 PeerBudget::Overdrawn() const
{
	if (fTotal <= kMaxBuffered)
		return -1;
	for (auto it = fHeld.rbegin(); it != fHeld.rend(); ++it) {
		if (it->second > 0)
			return it->first;
	}
	return -1;
}

// ---- the listening side ----

struct RosterServer::Peer {
	int32 id = 0;
	int fd = -1;
	int32 source = -1;
	FrameReader reader;
	std::unique_ptr<Frame> pending;
	bool stalled = false;
	bool ended = false;
	// The loop waits for room to write its replies; the looper's thread only.
	bool watching = false;

	// Replies are queued from any thread; closing waits for one being queued.
	std::mutex writeLock;
	bool open = true;
	// The server's wake-up, which stays open while the peer is.
	int wake = -1;
	std::vector<char> replies;
	size_t sent = 0;
	// When the peer last took bytes of its replies, or when one began to wait for it.
	bigtime_t lastRead = 0;
	// Its replies went over their bound: the loop closes it.
	bool dropped = false;
	// Its socket refused them: it has gone, and its hang-up is read as usual.
	bool writeFailed = false;

	size_t Unread() const { return replies.size() - sent; }

	status_t Queue(const std::vector<char>& frame)
	{
		if (!open || dropped || writeFailed)
			return B_BAD_PORT_ID;
		size_t unread = Unread();
		// A reply of any size a frame may have can wait; more than the bound of them cannot.
		if (unread > 0 && unread + frame.size() > kMaxUnreadReplies) {
			dropped = true;
			replies.clear();
			sent = 0;
			Wake();
			return B_BAD_PORT_ID;
		}
		if (unread == 0)
			lastRead = system_time();
		replies.insert(replies.end(), frame.begin(), frame.end());
		Flush();
		if (Unread() > 0)
			Wake();
		return B_OK;
	}

	// Writes what the socket takes now, never waiting.
	void Flush()
	{
		while (sent < replies.size()) {
			ssize_t count = send(fd, replies.data() + sent, replies.size() - sent,
				MSG_NOSIGNAL | MSG_DONTWAIT);
			if (count > 0) {
				sent += count;
				lastRead = system_time();
				continue;
			}
			if (count < 0 && errno == EINTR)
				continue;
			if (count < 0 && errno == EAGAIN)
				break;
			writeFailed = true;
			replies.clear();
			sent = 0;
			return;
		}
		if (sent == replies.size()) {
			replies.clear();
			sent = 0;
		} else if (sent > replies.size() / 2) {
			replies.erase(replies.begin(), replies.begin() + sent);
			sent = 0;
		}
	}

	void Wake()
	{
		uint64 one = 1;
		// A full counter already means "look", so a failed write loses nothing.
		while (write(wake, &one, sizeof(one)) < 0 && errno == EINTR) {
		}
	}
};

namespace {

class RemoteReply : public ReplyTarget {
public:
	RemoteReply(std::weak_ptr<RosterServer::Peer> peer, uint32 id) : fPeer(std::move(peer)), fId(id)
	{
	}
	~RemoteReply() override { ReplyIfNoneSent(); }

protected:
	// Never waits, whatever the time-out: a peer that does not read cannot hold the replier.
	status_t _Deliver(const BMessage& reply, bigtime_t) override
	{
		std::shared_ptr<RosterServer::Peer> peer = fPeer.lock();
		if (peer == nullptr)
			return B_BAD_PORT_ID;
		std::vector<char> frame;
		if (status_t status = append_frame(&frame, reply, kFrameIsReply, fId); status != B_OK)
			return status;
		std::lock_guard<std::mutex> lock(peer->writeLock);
		return peer->Queue(frame);
	}

private:
	std::weak_ptr<RosterServer::Peer> fPeer;
	uint32 fId;
};

void Drain(int fd)
{
	uint64 value;
	while (read(fd, &value, sizeof(value)) < 0 && errno == EINTR) {
	}
}

} // namespace

RosterServer::~RosterServer()
{
	Stop();
}

status_t RosterServer::Start(BLooper* looper, const char* signature)
{
	if (looper == nullptr || fLooper != nullptr)
		return B_BAD_VALUE;
	std::string path;
	if (status_t status = roster_socket_path(signature, &path); status != B_OK)
		return status;
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	memcpy(address.sun_path, path.c_str(), path.size() + 1);

	int fd = -1;
	for (int attempt = 0; attempt < 3 && fd < 0; attempt++) {
		fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
		if (fd < 0)
			return status_from_errno(errno);
		if (bind(fd, (const sockaddr*)&address, sizeof(address)) == 0)
			break;
		int error = errno;
		close(fd);
		fd = -1;
		if (error != EADDRINUSE)
			return status_from_errno(error);
		if (roster_has_listener(path))
			return B_ALREADY_RUNNING;
		// The socket of a program that died: nobody answers on it.
		unlink(path.c_str());
	}
	struct stat info;
	if (fd < 0 || listen(fd, SOMAXCONN) != 0 || lstat(path.c_str(), &info) != 0) {
		status_t status = fd < 0 ? B_NAME_IN_USE : status_from_errno(errno);
		if (fd >= 0) {
			close(fd);
			unlink(path.c_str());
		}
		return status;
	}
	fLooper = looper;
	fListener = fd;
	fPath = path;
	fDevice = info.st_dev;
	fInode = info.st_ino;

	fWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
	status_t status = fWake < 0 ? status_from_errno(errno) : B_OK;
	if (status == B_OK) {
		fListenerSource = looper->AddSource(fListener, POLLIN, [this](short) { _Accept(); });
		fTimer = looper->AddTimer(B_INFINITE_TIMEOUT, [this] { _CheckPeers(); });
		fWakeSource = looper->AddSource(fWake, POLLIN, [this](short) {
			Drain(fWake);
			_CheckPeers();
		});
		for (int32 source : {fListenerSource, fTimer, fWakeSource}) {
			if (source < 0)
				status = source;
		}
	}
	if (status != B_OK)
		Stop();
	return status;
}

void RosterServer::Stop()
{
	if (fLooper == nullptr)
		return;
	while (!fPeers.empty())
		_Close(fPeers.begin()->second);
	for (int32* source : {&fListenerSource, &fWakeSource}) {
		if (*source > 0)
			fLooper->RemoveSource(*source);
		*source = -1;
	}
	if (fTimer > 0)
		fLooper->RemoveTimer(fTimer);
	fTimer = -1;
	// Every peer is closed, so no reply can reach for the wake-up any more.
	for (int* fd : {&fWake, &fListener}) {
		if (*fd >= 0)
			close(*fd);
		*fd = -1;
	}
	fLooper = nullptr;
	// A newer program of the same signature may have replaced a socket it found dead.
	struct stat info;
	if (lstat(fPath.c_str(), &info) == 0 && info.st_dev == fDevice && info.st_ino == fInode)
		unlink(fPath.c_str());
}

void RosterServer::_Accept()
{
	for (;;) {
		int fd = accept4(fListener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
		if (fd < 0) {
			if (errno == EINTR || errno == ECONNABORTED)
				continue;
			if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
				_PauseListener();
			return;
		}
		if (!roster_peer_allowed(fd)) {
			close(fd);
			continue;
		}
		int32 id = fNextPeer++;
		// Over the count the newcomer is refused; the others go on being served.
		if (!fBudget.Admit(id)) {
			close(fd);
			continue;
		}
		auto peer = std::make_shared<Peer>();
		peer->id = id;
		peer->fd = fd;
		peer->wake = fWake;
		peer->source = fLooper->AddSource(fd, POLLIN, [this, id](short events) {
			auto found = fPeers.find(id);
			if (found == fPeers.end())
				return;
			std::shared_ptr<Peer> peer = found->second;
			if (peer->watching && (events & (POLLOUT | POLLHUP | POLLERR)) != 0)
				_Write(peer);
			if (peer->open && !peer->stalled && (events & ~POLLOUT) != 0)
				_Read(peer, events);
		});
		if (peer->source < 0) {
			fBudget.Leave(id);
			close(fd);
			continue;
		}
		fPeers[id] = peer;
	}
}

void RosterServer::_PauseListener()
{
	// The waiting peer keeps the listener readable while no descriptor is free: accepting again
	// at once would spin until one is.
	fLooper->SetSourceEvents(fListenerSource, 0);
	fListenerResumes = system_time() + kAcceptPause;
	_CheckPeers();
}

void RosterServer::_Read(std::shared_ptr<Peer> peer, short events)
{
	char buffer[65536];
	for (int round = 0; round < 16 && !peer->ended; round++) {
		ssize_t count = recv(peer->fd, buffer, sizeof(buffer), 0);
		if (count > 0) {
			peer->reader.Feed(buffer, count);
			_Hold(peer);
			// Over what all peers may hold, the rest waits for the next round.
			if ((size_t)count < sizeof(buffer) || fBudget.Total() > PeerBudget::kMaxBuffered)
				break;
		} else if (count == 0)
			peer->ended = true;
		else if (errno == EINTR)
			continue;
		else if (errno == EAGAIN)
			break;
		else
			peer->ended = true;
	}
	if (!peer->open)
		return;
	bool delivered = _Deliver(peer);
	_Hold(peer);
	for (int32 newest; (newest = fBudget.Overdrawn()) >= 0;) {
		auto found = fPeers.find(newest);
		if (found != fPeers.end())
			_Close(found->second);
		else
			fBudget.Leave(newest);
	}
	if (!peer->open)
		return;
	if (!delivered) {
		// Not read again until the queue has room: the sender waits, as for a full port.
		peer->stalled = true;
		fHasStalled = true;
		_Watch(peer);
		return;
	}
	if (peer->ended || (events & (POLLERR | POLLNVAL)) != 0)
		_Close(peer);
}

bool RosterServer::_Deliver(std::shared_ptr<Peer> peer)
{
	for (;;) {
		if (peer->pending == nullptr) {
			auto frame = std::make_unique<Frame>();
			status_t status = peer->reader.Next(frame.get());
			if (status == B_WOULD_BLOCK)
				return true;
			if (status != B_OK || (frame->flags & kFrameIsReply) != 0) {
				_Close(peer);
				return true;
			}
			frame->message.fSourceRemote = true;
			if ((frame->flags & kFrameWantsReply) != 0)
				frame->message.fReplyTarget = std::make_shared<RemoteReply>(peer, frame->id);
			peer->pending = std::move(frame);
		}
		status_t status = fLooper->PostMessage(&peer->pending->message, nullptr);
		if (status == B_WOULD_BLOCK)
			return false;
		peer->pending.reset();
	}
}

void RosterServer::_Hold(const std::shared_ptr<Peer>& peer)
{
	fBudget.Hold(peer->id, peer->reader.Buffered());
}

void RosterServer::ResumeStalled()
{
	if (!fHasStalled)
		return;
	fHasStalled = false;
	std::vector<std::shared_ptr<Peer>> stalled;
	for (const auto& [id, peer] : fPeers) {
		if (peer->stalled)
			stalled.push_back(peer);
	}
	for (const std::shared_ptr<Peer>& peer : stalled) {
		if (!peer->open)
			continue;
		bool delivered = _Deliver(peer);
		_Hold(peer);
		if (!delivered) {
			fHasStalled = true;
			continue;
		}
		peer->stalled = false;
		if (peer->ended)
			_Close(peer);
		else if (peer->open)
			_Watch(peer);
	}
}

void RosterServer::_Write(std::shared_ptr<Peer> peer)
{
	bool waiting;
	{
		std::lock_guard<std::mutex> lock(peer->writeLock);
		peer->Flush();
		waiting = peer->Unread() > 0;
	}
	// The timer, set for the patience with this peer, finds it has read when it fires.
	if (!waiting) {
		peer->watching = false;
		_Watch(peer);
	}
}

void RosterServer::_CheckPeers()
{
	bigtime_t now = system_time();
	bigtime_t next = B_INFINITE_TIMEOUT;
	if (fListenerResumes > 0) {
		if (now >= fListenerResumes) {
			fListenerResumes = 0;
			fLooper->SetSourceEvents(fListenerSource, POLLIN);
		} else
			next = fListenerResumes;
	}
	std::vector<std::shared_ptr<Peer>> peers;
	for (const auto& [id, peer] : fPeers)
		peers.push_back(peer);
	for (const std::shared_ptr<Peer>& peer : peers) {
		bool waiting, drop;
		bigtime_t lastRead;
		{
			std::lock_guard<std::mutex> lock(peer->writeLock);
			waiting = peer->Unread() > 0;
			lastRead = peer->lastRead;
			drop = peer->dropped || (waiting && now - lastRead >= fReplyPatience);
		}
		if (drop) {
			_Close(peer);
			continue;
		}
		if (waiting != peer->watching) {
			peer->watching = waiting;
			_Watch(peer);
		}
		if (waiting)
			next = std::min(next, lastRead + fReplyPatience);
	}
	fLooper->SetTimer(fTimer, next);
}

void RosterServer::_Watch(const std::shared_ptr<Peer>& peer)
{
	fLooper->SetSourceEvents(peer->source,
		(short)((peer->stalled ? 0 : POLLIN) | (peer->watching ? POLLOUT : 0)));
}

void RosterServer::_Close(std::shared_ptr<Peer> peer)
{
	if (!peer->open)
		return;
	fLooper->RemoveSource(peer->source);
	{
		std::lock_guard<std::mutex> lock(peer->writeLock);
		peer->open = false;
		close(peer->fd);
		peer->fd = -1;
		peer->replies.clear();
		peer->sent = 0;
	}
	peer->pending.reset();
	fBudget.Leave(peer->id);
	fPeers.erase(peer->id);
}

} // namespace BPrivate
