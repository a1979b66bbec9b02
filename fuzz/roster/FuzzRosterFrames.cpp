// Any bytes as the stream a peer writes to an application's socket, cut into reads of sizes the
// input chooses: the reader must refuse what is malformed without reading out of bounds, and
// every frame it takes must frame again to bytes that read back to the same message.
// The same bytes then drive many peers at once, as the server keeps them: peers come, feed
// bytes or large parts of frames, and go, and what they hold must stay within the server's
// bounds, the newest giving way.
#include <RosterPrivate.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

using namespace BPrivate;

namespace {

// What the server does after a read: frames taken, the rest held, the newest holders closed
// while over the bound.
void Settle(PeerBudget& budget, std::map<int32, FrameReader>& peers, int32 id)
{
	auto found = peers.find(id);
	for (Frame frame; found != peers.end();) {
		status_t status = found->second.Next(&frame);
		if (status == B_WOULD_BLOCK)
			break;
		if (status != B_OK) {
			budget.Leave(id);
			peers.erase(found);
			found = peers.end();
		}
	}
	if (found != peers.end())
		budget.Hold(id, found->second.Buffered());
	for (int32 newest; (newest = budget.Overdrawn()) >= 0;) {
		// The newest holder, and none newer holds anything.
		auto closed = peers.find(newest);
		if (closed == peers.end() || closed->second.Buffered() == 0)
			abort();
		for (auto newer = std::next(closed); newer != peers.end(); ++newer) {
			if (newer->second.Buffered() > 0)
				abort();
		}
		budget.Leave(newest);
		peers.erase(closed);
	}
	size_t total = 0;
	for (const auto& [peer, reader] : peers)
		total += reader.Buffered();
	if (total != budget.Total() || total > PeerBudget::kMaxBuffered
		|| budget.CountPeers() != (int32)peers.size()
		|| budget.CountPeers() > PeerBudget::kMaxPeers)
		abort();
}

// Fed as the server reads: in pieces, stopping once all peers hold more than the bound.
void Feed(PeerBudget& budget, std::map<int32, FrameReader>& peers, int32 id, const char* data,
	size_t size)
{
	const size_t kRead = 65536;
	FrameReader& reader = peers[id];
	for (size_t offset = 0; offset < size; offset += kRead) {
		reader.Feed(data + offset, std::min(kRead, size - offset));
		budget.Hold(id, reader.Buffered());
		if (budget.Total() > PeerBudget::kMaxBuffered)
			break;
	}
	Settle(budget, peers, id);
}

void ManyPeers(const uint8_t* data, size_t size)
{
	PeerBudget budget;
	std::map<int32, FrameReader> peers;
	int32 nextId = 1;
	auto pick = [&](uint8_t index) {
		auto it = peers.begin();
		std::advance(it, index % peers.size());
		return it->first;
	};
	for (size_t at = 0; at + 2 <= size;) {
		uint8_t op = data[at] % 4, argument = data[at + 1];
		at += 2;
		if (op == 0) {
			// Peers arrive; beyond the count, each is refused.
			for (int i = 0; i <= argument; i++) {
				bool full = budget.CountPeers() >= PeerBudget::kMaxPeers;
				int32 id = nextId++;
				if (budget.Admit(id) == full)
					abort();
				if (!full)
					peers[id];
			}
		} else if (peers.empty())
			continue;
		else if (op == 1) {
			// The next bytes of the input.
			size_t length = std::min<size_t>(argument, size - at);
			Feed(budget, peers, pick(argument), (const char*)data + at, length);
			at += length;
		} else if (op == 2) {
			// A header announcing the largest frame, and up to 1 MiB of what it announces.
			std::vector<char> part(kFrameHeaderSize + (argument % 16 + 1) * 65536, 'p');
			memcpy(part.data(), "TVRF", 4);
			uint32 length = kMaxFrameSize;
			memcpy(part.data() + 4, &length, 4);
			Feed(budget, peers, pick(argument), part.data(), part.size());
		} else {
			int32 id = pick(argument);
			budget.Leave(id);
			peers.erase(id);
			Settle(budget, peers, -1);
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	ManyPeers(data, size);
	// The first byte sets the size of each read, as short reads of a socket would.
	size_t chunk = data[0] + 1;
	data++;
	size--;

	FrameReader reader;
	for (size_t offset = 0; offset < size; offset += chunk) {
		reader.Feed((const char*)data + offset, std::min(chunk, size - offset));
		for (;;) {
			Frame frame;
			status_t status = reader.Next(&frame);
			if (status == B_WOULD_BLOCK)
				break;
			if (status != B_OK)
				return 0;
			std::vector<char> again;
			if (append_frame(&again, frame.message, frame.flags, frame.id) != B_OK)
				abort();
			FrameReader check;
			check.Feed(again.data(), again.size());
			Frame copy;
			if (check.Next(&copy) != B_OK || copy.flags != frame.flags || copy.id != frame.id
				|| copy.message.what != frame.message.what || check.Buffered() != 0)
				abort();
			std::vector<char> third;
			append_frame(&third, copy.message, copy.flags, copy.id);
			if (third != again)
				abort();
		}
	}
	return 0;
}
