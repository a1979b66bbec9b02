// The system clipboard as the X CLIPBOARD selection, under an Xvfb server of the test's own:
// read by xclip as other programs read it, and by a requestor of the test's own where xclip
// hides what matters (the type of an answer, a requestor that goes away).
#include "../app/ClipboardText.h"
#include "WindowTestSupport.h"
#include <XvfbServer.h>

#include <Clipboard.h>

// Before Xlib, whose None is a macro.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <poll.h>
#include <set>
#include <thread>

using namespace interface_test;
using tovaris_test::ChildProcess;
using tovaris_test::WaitUntil;

using clipboard_test::CopyText;
using clipboard_test::ReadText;

namespace {

// What `xclip -o` gives for the clipboard in `target`; its status in `status`.
std::string Xclip(const char* target = "UTF8_STRING", int* status = nullptr)
{
	tovaris_test::ChildRun run = tovaris_test::RunToEnd(
		{"xclip", "-o", "-selection", "clipboard", "-t", target});
	if (status != nullptr)
		*status = run.status;
	return run.out;
}

std::set<std::string> Lines(const std::string& text)
{
	std::set<std::string> lines;
	size_t start = 0;
	for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
		lines.insert(text.substr(start, end - start));
	return lines;
}

// Asks for the clipboard the way any X program does, one step at a time.
class Requestor {
public:
	Requestor()
		: fDisplay(XOpenDisplay(nullptr)),
		  fWindow(XCreateSimpleWindow(fDisplay, DefaultRootWindow(fDisplay), 0, 0, 1, 1, 0, 0, 0)),
		  fProperty(XInternAtom(fDisplay, "REQUESTOR_PROPERTY", False))
	{
		XSelectInput(fDisplay, fWindow, PropertyChangeMask);
	}

	~Requestor()
	{
		if (fWindow != 0)
			XDestroyWindow(fDisplay, fWindow);
		XCloseDisplay(fDisplay);
	}

	// Asks for `target`: false when no answer came; `type` is the answered property's type,
	// None when the owner refused.
	bool Ask(const char* target, Atom* type)
	{
		XConvertSelection(fDisplay, XInternAtom(fDisplay, "CLIPBOARD", False),
			XInternAtom(fDisplay, target, False), fProperty, fWindow, CurrentTime);
		XEvent event;
		if (!_Next(SelectionNotify, &event))
			return false;
		*type = None;
		if (event.xselection.property == None)
			return true;
		int format = 0;
		unsigned long count = 0;
		unsigned long remaining = 0;
		unsigned char* value = nullptr;
		XGetWindowProperty(fDisplay, fWindow, fProperty, 0, 0, False, AnyPropertyType, type,
			&format, &count, &remaining, &value);
		if (value != nullptr)
			XFree(value);
		return true;
	}

	// Deletes the answer (which asks an INCR owner for the first piece) and waits for the
	// piece to arrive.
	bool TakeFirstPiece()
	{
		XDeleteProperty(fDisplay, fWindow, fProperty);
		XEvent event;
		while (_Next(PropertyNotify, &event)) {
			if (event.xproperty.atom == fProperty && event.xproperty.state == PropertyNewValue)
				return true;
		}
		return false;
	}

	void GoAway()
	{
		XDestroyWindow(fDisplay, fWindow);
		XSync(fDisplay, False);
		fWindow = 0;
	}

	Atom AtomOf(const char* name) { return XInternAtom(fDisplay, name, False); }

private:
	bool _Next(int type, XEvent* event)
	{
		return WaitUntil([&] {
			while (XPending(fDisplay) > 0) {
				XNextEvent(fDisplay, event);
				if (event->type == type)
					return true;
			}
			pollfd descriptor = {ConnectionNumber(fDisplay), POLLIN, 0};
			poll(&descriptor, 1, 10);
			return false;
		});
	}

	Display* fDisplay;
	Window fWindow;
	Atom fProperty;
};

// A text larger than one request of the server, in lines that tell where a piece went missing.
std::string LargeText()
{
	std::string text;
	for (int line = 0; text.size() < 1500000; line++)
		text += "line " + std::to_string(line) + " of the large text \xe2\x9c\x93\n";
	return text;
}

// Another program holding the clipboard with a text that never ends (interface-incr-owner).
class EndlessOwner {
public:
	EndlessOwner(size_t pieceBytes, int intervalMilliseconds)
		: fProcess({tovaris_test::BinaryPath("interface-incr-owner"), std::to_string(pieceBytes),
					   std::to_string(intervalMilliseconds)},
			{.keepInputOpen = true})
	{
	}

	bool Take()
	{
		std::string line;
		return fProcess.WriteInput("take\n") && fProcess.ReadOutputLine(&line) && line == "owned";
	}

	// The requests for text it had, and the bytes of the pieces it gave; -1 each when it does
	// not say.
	std::pair<int, long long> Count()
	{
		std::string line;
		int requests = -1;
		long long bytes = -1;
		if (fProcess.WriteInput("count\n") && fProcess.ReadOutputLine(&line))
			sscanf(line.c_str(), "requests %d bytes %lld", &requests, &bytes);
		return {requests, bytes};
	}

	void Stop()
	{
		fProcess.CloseInput();
		fProcess.WaitForExit();
	}

private:
	ChildProcess fProcess;
};

class ClipboardX11Test : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(XvfbEnvironment::sServer.IsRunning())
			<< "Xvfb could not be started: " << XvfbEnvironment::sServer.Error();
		fApplication = std::make_unique<BApplication>("application/x-vnd.tovaris-clipboard-test");
		ASSERT_NE(be_clipboard, nullptr);
	}

	std::unique_ptr<BApplication> fApplication;
};

TEST_F(ClipboardX11Test, CommittedText_IsReadByOtherPrograms_InEachTextTarget)
{
	struct Case {
		const char* text;
		const char* target;
		const char* expected; // null when the target is refused
		bool offersString;
	};
	const Case cases[] = {
		{"Gr\u00fc\u00dfe", "UTF8_STRING", "Gr\u00fc\u00dfe", true},
		{"Gr\u00fc\u00dfe", "TEXT", "Gr\u00fc\u00dfe", true},
		{"Gr\u00fc\u00dfe", "STRING", "Gr\xfc\xdf\x65", true},
		{"check \xe2\x9c\x93", "UTF8_STRING", "check \xe2\x9c\x93", false},
		// STRING is Latin-1: a text it cannot carry is not offered as STRING.
		{"check \xe2\x9c\x93", "STRING", nullptr, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.text) + " as " + c.target);
		ASSERT_EQ(CopyText(be_clipboard, c.text), B_OK);
		int status = -1;
		std::string output = Xclip(c.target, &status);
		if (c.expected != nullptr) {
			EXPECT_EQ(status, 0);
			EXPECT_EQ(output, c.expected);
		} else {
			EXPECT_NE(status, 0);
		}
		std::set<std::string> targets = Lines(Xclip("TARGETS"));
		for (const char* offered : {"TARGETS", "TIMESTAMP", "UTF8_STRING", "TEXT"})
			EXPECT_EQ(targets.count(offered), 1u) << offered;
		EXPECT_EQ(targets.count("STRING"), c.offersString ? 1u : 0u);
	}
}

TEST_F(ClipboardX11Test, TextCopiedByAWindow_IsStillServed_AfterTheWindowCloses)
{
	const char* kCopy = "https://tovaris.example.org/";
	auto* window = new RecordingWindow(BRect(100, 100, 300, 200), "Copying window");
	window->Show();
	std::atomic<bool> windowGone{false};
	WithLock(window, [&] { window->fDeleted = &windowGone; });
	// The copy runs on the window's thread, as the About alert's answer does.
	WithLock(window, [&] { ASSERT_EQ(CopyText(be_clipboard, kCopy), B_OK); });
	EXPECT_EQ(Xclip(), kCopy);
	Close(window);
	ASSERT_TRUE(WaitUntil([&] { return windowGone.load(); }));
	EXPECT_EQ(Xclip(), kCopy);
	EXPECT_EQ(ReadText(be_clipboard), kCopy);
}

TEST_F(ClipboardX11Test, LargeText_GoesInPieces_AndArrivesWhole)
{
	std::string text = LargeText();
	ASSERT_EQ(CopyText(be_clipboard, text), B_OK);
	Requestor requestor;
	Atom type = None;
	ASSERT_TRUE(requestor.Ask("UTF8_STRING", &type));
	EXPECT_EQ(type, requestor.AtomOf("INCR"));
	std::string read = Xclip();
	EXPECT_EQ(read.size(), text.size());
	EXPECT_TRUE(read == text);
}

TEST_F(ClipboardX11Test, RequestorGoingAwayMidTransfer_HangsNothing)
{
	std::string text = LargeText();
	ASSERT_EQ(CopyText(be_clipboard, text), B_OK);
	{
		Requestor requestor;
		Atom type = None;
		ASSERT_TRUE(requestor.Ask("UTF8_STRING", &type));
		ASSERT_EQ(type, requestor.AtomOf("INCR"));
		ASSERT_TRUE(requestor.TakeFirstPiece());
		requestor.GoAway();
	}
	// Served at once again, and the clipboard takes a new text.
	EXPECT_TRUE(Xclip() == text);
	ASSERT_EQ(CopyText(be_clipboard, "after"), B_OK);
	EXPECT_EQ(Xclip(), "after");
}

TEST_F(ClipboardX11Test, TargetWeDoNotHave_IsRefusedWithPropertyNone)
{
	ASSERT_EQ(CopyText(be_clipboard, "text only"), B_OK);
	Requestor requestor;
	Atom type = XA_STRING;
	ASSERT_TRUE(requestor.Ask("image/png", &type));
	EXPECT_EQ(type, (Atom)None);
	ASSERT_TRUE(requestor.Ask("UTF8_STRING", &type));
	EXPECT_EQ(type, requestor.AtomOf("UTF8_STRING"));

	// A committed clipboard without text holds the selection but has no text to give.
	ASSERT_TRUE(be_clipboard->Lock());
	be_clipboard->Clear();
	ASSERT_EQ(be_clipboard->Commit(), B_OK);
	be_clipboard->Unlock();
	type = XA_STRING;
	ASSERT_TRUE(requestor.Ask("UTF8_STRING", &type));
	EXPECT_EQ(type, (Atom)None);
	EXPECT_EQ(Lines(Xclip("TARGETS")).count("UTF8_STRING"), 0u);
}

TEST_F(ClipboardX11Test, AnotherProgramTakingTheSelection_MakesUsGiveItUp_UntilTheNextCommit)
{
	ASSERT_EQ(CopyText(be_clipboard, "ours"), B_OK);
	// In the foreground, xclip serves until it loses the selection, then ends.
	ChildProcess other({"xclip", "-quiet", "-i", "-selection", "clipboard"}, {.input = "theirs"});
	ASSERT_TRUE(other.Started());
	ASSERT_TRUE(WaitUntil([] { return Xclip() == "theirs"; }, std::chrono::seconds(10)));
	EXPECT_EQ(ReadText(be_clipboard), "theirs") << "the clipboard is the other program's now";

	ASSERT_EQ(CopyText(be_clipboard, "ours again"), B_OK);
	EXPECT_EQ(Xclip(), "ours again");
	EXPECT_EQ(other.WaitForExit(), 0) << other.Error();
	EXPECT_EQ(ReadText(be_clipboard), "ours again");
}

// An owner that answers with INCR pieces for ever, as fast as they are taken or slowly: the
// program's copy does not ask it for anything, and a read gives up, as on an empty clipboard,
// after 16 MiB or 5 s in all.
TEST_F(ClipboardX11Test, OwnerWithoutEnd_IsNotAskedByAWrite_AndAReadGivesUpEmpty)
{
	const long long kSizeLimit = 16 << 20;
	struct Case {
		const char* name;
		size_t pieceBytes;
		int intervalMilliseconds;
	};
	const Case cases[] = {
		{"200 kB pieces at once", 200000, 0},
		{"1 kB pieces every 10 ms", 1000, 10},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EndlessOwner owner(c.pieceBytes, c.intervalMilliseconds);
		// Runs `work` on a thread of its own; should it not end in 30 s, it ends once the owner
		// does, and the test goes on to fail rather than hang.
		auto bounded = [&](const std::function<void()>& work) {
			std::atomic<bool> done{false};
			std::thread thread([&] {
				work();
				done = true;
			});
			bool ended = WaitUntil([&] { return done.load(); }, std::chrono::seconds(30));
			if (!ended)
				owner.Stop();
			thread.join();
			return ended;
		};
		ASSERT_TRUE(owner.Take());
		const char* kAddress = "https://tovaris.example.org/";
		status_t copied = B_ERROR;
		ASSERT_TRUE(bounded([&] { copied = CopyText(be_clipboard, kAddress); }))
			<< "the copy waited for the owner's text";
		ASSERT_EQ(copied, B_OK);
		EXPECT_EQ(owner.Count().first, 0) << "the copy asked the owner for its text";
		EXPECT_EQ(Xclip(), kAddress);

		ASSERT_TRUE(owner.Take());
		std::string text;
		ASSERT_TRUE(bounded([&] { text = ReadText(be_clipboard); }))
			<< "the read went on for more than 30 s";
		auto [requests, bytes] = owner.Count();
		EXPECT_EQ(text, "<none>");
		EXPECT_GE(requests, 1);
		// What was taken in all: the pieces up to the limit and the one that went beyond.
		EXPECT_LE(bytes, kSizeLimit + (long long)c.pieceBytes) << "bytes taken";
	}
}

} // namespace
