// Scripting inside one program: specifiers resolved through ResolveSpecifier before the
// message is handled, and replies to a sender that waits.
#include "AppThread.h"
#include "RosterTestSupport.h"

#include <Messenger.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>

using namespace tovaris_test;

namespace {

// Answers with its own name and the property of the specifier it was left with.
class ReportingHandler : public BHandler {
public:
	explicit ReportingHandler(const char* name) : BHandler(name) {}

	BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
		const char* property) override
	{
		if (strcmp(property, "Refused") == 0) {
			BMessage reply(B_MESSAGE_NOT_UNDERSTOOD);
			message->SendReply(&reply);
			return nullptr;
		}
		return this;
	}

	void MessageReceived(BMessage* message) override
	{
		BMessage reply(B_REPLY);
		reply.AddString("handler", Name());
		int32 index = -1;
		BMessage specifier;
		const char* property = nullptr;
		if (message->GetCurrentSpecifier(&index, &specifier, nullptr, &property) == B_OK)
			reply.AddString("property", property);
		reply.AddInt32("index", index);
		if (message->what == 'TWCE') {
			message->SendReply(&reply);
			fSecondReply = message->SendReply(&reply);
			return;
		}
		if (message->what == 'SELF') {
			BMessage self('NOPE'), ignored;
			fSecondReply = be_app_messenger.SendMessage(&self, &ignored);
		}
		if (message->what != 'DROP')
			message->SendReply(&reply);
	}

	std::atomic<status_t> fSecondReply{B_OK};
};

// The application takes "Window" specifiers and hands the message to its window handler.
class ScriptedApp : public BApplication {
public:
	ScriptedApp() : BApplication("application/x-vnd.Tovaris-ScriptingTest")
	{
		AddHandler(&fWindow);
		AddHandler(&fPlain);
	}
	~ScriptedApp() override
	{
		RemoveHandler(&fWindow);
		RemoveHandler(&fPlain);
	}

	BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
		const char* property) override
	{
		if (strcmp(property, "Window") == 0) {
			message->PopSpecifier();
			return &fWindow;
		}
		if (strcmp(property, "Plain") == 0) {
			message->PopSpecifier();
			return &fPlain;
		}
		return this;
	}

	void MessageReceived(BMessage* message) override { fApp.MessageReceived(message); }

	ReportingHandler fWindow{"window"};
	// Keeps the default resolution: every specifier stays for its MessageReceived.
	BHandler fPlain{"plain"};
	ReportingHandler fApp{"application"};
};

class Scripting : public testing::Test {
protected:
	BMessage Ask(BMessage message)
	{
		BMessage reply;
		EXPECT_EQ(be_app_messenger.SendMessage(&message, &reply), B_OK);
		return reply;
	}

	RosterEnvironment fEnvironment;
	AppThread<ScriptedApp> fApp{[] { return new ScriptedApp; }};
};

} // namespace

TEST_F(Scripting, SpecifiersAreResolvedFromTheLastAddedToTheHandlerThatKeepsOne)
{
	struct Case {
		std::vector<std::pair<const char*, int32>> specifiers;
		const char* handler;
		const char* property;
		int32 index;
	};
	const Case cases[] = {
		{{}, "application", nullptr, -1},
		{{{"Volume", -1}}, "application", "Volume", 0},
		{{{"Window", 3}}, "window", nullptr, -1},
		{{{"Volume", -1}, {"Window", 3}}, "window", "Volume", 0},
		// The window's property is not the current one: the application keeps the message.
		{{{"Window", 3}, {"Volume", -1}}, "application", "Volume", 1},
	};
	for (const Case& c : cases) {
		BMessage message('GET ');
		for (const auto& [property, index] : c.specifiers) {
			if (index >= 0)
				message.AddSpecifier(property, index);
			else
				message.AddSpecifier(property);
		}
		BMessage reply = Ask(message);
		EXPECT_EQ(reply.what, (uint32)B_REPLY);
		EXPECT_STREQ(reply.GetString("handler"), c.handler) << c.specifiers.size();
		EXPECT_STREQ(reply.GetString("property"), c.property) << c.specifiers.size();
		EXPECT_EQ(reply.GetInt32("index", -2), c.index) << c.specifiers.size();
	}
}

TEST_F(Scripting, AResolverThatRepliesItselfEndsTheMessage)
{
	BMessage message('GET ');
	message.AddSpecifier("Refused");
	message.AddSpecifier("Window", 0);
	EXPECT_EQ(Ask(message).what, (uint32)B_MESSAGE_NOT_UNDERSTOOD);
}

TEST_F(Scripting, AHandlerWithoutResolutionGetsItsSpecifiersIntact)
{
	BMessage message('GET ');
	message.AddSpecifier("Volume");
	message.AddSpecifier("Plain");
	// The plain handler passes it on to the application, its next handler, as it came.
	BMessage reply = Ask(message);
	EXPECT_STREQ(reply.GetString("handler"), "application");
	EXPECT_STREQ(reply.GetString("property"), "Volume");
	EXPECT_EQ(reply.GetInt32("index", -2), 0);
}

TEST_F(Scripting, RepliesAreOncePerMessageAndADroppedMessageAnswersNoReply)
{
	EXPECT_EQ(Ask(BMessage('DROP')).what, (uint32)B_NO_REPLY);
	EXPECT_EQ(Ask(BMessage('TWCE')).what, (uint32)B_REPLY);
	// The second reply is tried after the first has reached this thread.
	EXPECT_TRUE(WaitUntil([&] { return fApp->fApp.fSecondReply.load() == B_DUPLICATE_REPLY; }));
	EXPECT_EQ(Ask(BMessage('SELF')).what, (uint32)B_REPLY);
	EXPECT_EQ(fApp->fApp.fSecondReply.load(), B_MESSAGE_TO_SELF);

	BMessage message('PLAY');
	EXPECT_FALSE(message.IsSourceWaiting());
	EXPECT_EQ(message.SendReply(B_REPLY), B_BAD_REPLY);
}
