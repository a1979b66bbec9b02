// interface-incr-owner PIECE-BYTES INTERVAL-MS: a clipboard owner that never ends its text. It
// answers every request for text with INCR and then, each time the requestor takes a piece, gives
// it another of PIECE-BYTES after INTERVAL-MS, for ever (up to 64 MiB in all, so that a test of a
// requestor without limits still ends).
//
// Driven by lines on its standard input: "take" takes the CLIPBOARD selection (answered "owned"
// or "not owned"), "count" prints "requests N bytes M" (the text requests it had and the bytes
// of the pieces it gave). It ends when its input does.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

const long long kMostBytes = 64ll << 20;

using Clock = std::chrono::steady_clock;

struct Transfer {
	Window requestor = 0;
	Atom property = None;
	Atom type = None;
	bool pieceDue = false;
	Clock::time_point due;
};

void Answer(Display* display, const XSelectionRequestEvent& request, Atom property)
{
	XSelectionEvent reply = {};
	reply.type = SelectionNotify;
	reply.display = display;
	reply.requestor = request.requestor;
	reply.selection = request.selection;
	reply.target = request.target;
	reply.time = request.time;
	reply.property = property;
	XSendEvent(display, request.requestor, False, NoEventMask, (XEvent*)&reply);
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 3) {
		fprintf(stderr, "usage: interface-incr-owner PIECE-BYTES INTERVAL-MS\n");
		return 2;
	}
	size_t pieceSize = strtoul(argv[1], nullptr, 10);
	auto interval = std::chrono::milliseconds(strtol(argv[2], nullptr, 10));
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr || pieceSize == 0) {
		fprintf(stderr, "interface-incr-owner: cannot open the display\n");
		return 1;
	}
	Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
	Atom targets = XInternAtom(display, "TARGETS", False);
	Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
	Atom incr = XInternAtom(display, "INCR", False);
	Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
	std::string piece(pieceSize, 'x');
	Transfer transfer;
	int requests = 0;
	long long bytes = 0;
	std::string input;

	while (true) {
		int timeout = -1;
		if (transfer.pieceDue) {
			auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				transfer.due - Clock::now());
			timeout = std::max(0, (int)left.count());
		}
		XFlush(display);
		pollfd descriptors[2] = {{0, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
		if (XPending(display) == 0)
			poll(descriptors, 2, timeout);

		if (descriptors[0].revents != 0) {
			char buffer[256];
			ssize_t got = read(0, buffer, sizeof(buffer));
			if (got <= 0)
				break;
			input.append(buffer, got);
			for (size_t end; (end = input.find('\n')) != std::string::npos;) {
				std::string line = input.substr(0, end);
				input.erase(0, end + 1);
				if (line == "take") {
					XSetSelectionOwner(display, clipboard, window, CurrentTime);
					bool owned = XGetSelectionOwner(display, clipboard) == window;
					printf("%s\n", owned ? "owned" : "not owned");
				} else if (line == "count") {
					printf("requests %d bytes %lld\n", requests, bytes);
				}
				fflush(stdout);
			}
		}

		while (XPending(display) > 0) {
			XEvent event;
			XNextEvent(display, &event);
			if (event.type == SelectionRequest) {
				const XSelectionRequestEvent& request = event.xselectionrequest;
				Atom property = request.property != None ? request.property : request.target;
				if (request.target == targets) {
					Atom offered[] = {targets, utf8, XA_STRING};
					XChangeProperty(display, request.requestor, property, XA_ATOM, 32,
						PropModeReplace, (unsigned char*)offered, 3);
					Answer(display, request, property);
					continue;
				}
				requests++;
				// A modest size announced (it is only a lower bound): the pieces are what
				// must be bounded.
				XSelectInput(display, request.requestor, PropertyChangeMask);
				long announced = 1 << 20;
				XChangeProperty(display, request.requestor, property, incr, 32, PropModeReplace,
					(unsigned char*)&announced, 1);
				transfer = Transfer{request.requestor, property, request.target, false, {}};
				Answer(display, request, property);
			} else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete
				&& event.xproperty.window == transfer.requestor
				&& event.xproperty.atom == transfer.property && bytes < kMostBytes) {
				transfer.pieceDue = true;
				transfer.due = Clock::now() + interval;
			}
		}

		if (transfer.pieceDue && Clock::now() >= transfer.due) {
			transfer.pieceDue = false;
			XChangeProperty(display, transfer.requestor, transfer.property, transfer.type, 8,
				PropModeReplace, (const unsigned char*)piece.data(), (int)piece.size());
			bytes += (long long)piece.size();
		}
	}
	XCloseDisplay(display);
	return 0;
}
