// Hooks that delete or move views while the kit walks the view tree: every walk calls each view
// that is still there once, and nothing that went away or came in meanwhile, even a new view at
// the address of one just deleted. Under AddressSanitizer any touch of a deleted view fails.
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace interface_test;
using namespace std::string_literals;
using BPrivate::WindowAccess;

namespace {

enum class Walk {
	kNone,
	kActivation,
	kPulse,
	kDraw,
	kAttached,
	kAllAttached,
	kDetached,
	kAllDetached,
	kResized,
	kMouseDown,
};

enum class Action {
	kDeleteSelf,
	kDeleteLaterSibling,
	kDeleteEarlierSibling,
	kDeleteParent,
	kRemoveAndAddLaterSibling,
	kReplaceLaterSibling,
};

const char* const kActed = "*";

class LifeView;

// The views of one case: parent > first, actor, last. The actor acts in the walk's hook.
struct Scene {
	Walk walk = Walk::kNone;
	Action action = Action::kDeleteSelf;
	std::vector<std::string> log;
	std::set<std::string> alive;
	LifeView* parent = nullptr;
	LifeView* first = nullptr;
	LifeView* actor = nullptr;
	LifeView* last = nullptr;
	LifeView* newcomer = nullptr;
	bool acted = false;
	bool sameAddress = false;

	void Act();
};

class LifeView : public BView {
public:
	LifeView(Scene* scene, const char* name, BRect frame)
		: BView(frame, name, B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS | B_PULSE_NEEDED),
		  fScene(scene)
	{
		scene->alive.insert(name);
	}
	~LifeView() override { fScene->alive.erase(Name()); }

	// While sKeepFreed is set, a freed view's memory is kept for the next one, so that a new
	// view surely takes the address of the one just deleted (the allocator might not).
	static void* operator new(size_t size)
	{
		if (sFreed != nullptr) {
			void* memory = sFreed;
			sFreed = nullptr;
			return memory;
		}
		return ::operator new(size);
	}
	static void operator delete(void* memory)
	{
		if (sKeepFreed && sFreed == nullptr) {
			sFreed = memory;
			return;
		}
		::operator delete(memory);
	}
	static inline bool sKeepFreed = false;
	static inline void* sFreed = nullptr;

	void AttachedToWindow() override { _Hook(Walk::kAttached); }
	void AllAttached() override { _Hook(Walk::kAllAttached); }
	void DetachedFromWindow() override { _Hook(Walk::kDetached); }
	void AllDetached() override { _Hook(Walk::kAllDetached); }
	void WindowActivated(bool) override { _Hook(Walk::kActivation); }
	void Pulse() override { _Hook(Walk::kPulse); }
	void Draw(BRect) override { _Hook(Walk::kDraw); }
	void FrameResized(float, float) override { _Hook(Walk::kResized); }
	void MouseDown(BPoint) override { _Hook(Walk::kMouseDown); }

private:
	void _Hook(Walk walk)
	{
		if (walk != fScene->walk)
			return;
		fScene->log.push_back(Name());
		if (this == fScene->actor && !fScene->acted) {
			// The action may delete this view: nothing of it is touched afterwards.
			fScene->acted = true;
			fScene->Act();
		}
	}

	Scene* fScene;
};

void Scene::Act()
{
	log.push_back(kActed);
	switch (action) {
		case Action::kDeleteSelf:
			delete actor;
			break;
		case Action::kDeleteLaterSibling:
			delete last;
			break;
		case Action::kDeleteEarlierSibling:
			delete first;
			break;
		case Action::kDeleteParent:
			delete parent;
			break;
		case Action::kRemoveAndAddLaterSibling:
			parent->RemoveChild(last);
			parent->AddChild(last);
			break;
		case Action::kReplaceLaterSibling: {
			BRect frame = last->Frame();
			void* address = last;
			LifeView::sKeepFreed = true;
			delete last;
			LifeView::sKeepFreed = false;
			newcomer = new LifeView(this, "newcomer", frame);
			sameAddress = (void*)newcomer == address;
			parent->AddChild(newcomer);
			break;
		}
	}
}

bool IsAttachWalk(Walk walk)
{
	return walk == Walk::kAttached || walk == Walk::kAllAttached;
}

bool IsDetachWalk(Walk walk)
{
	return walk == Walk::kDetached || walk == Walk::kAllDetached;
}

class ViewLifetimeTest : public testing::TestWithParam<std::tuple<Walk, Action>> {};

TEST_P(ViewLifetimeTest, HookChangingTheTree_EachViewStillThereIsCalledOnce_NothingElse)
{
	auto [walk, action] = GetParam();
	Scene scene;
	scene.action = action;
	// Constructed locked by this thread and never run, so every walk happens here, in order.
	auto* window = new RecordingWindow(BRect(0, 0, 100, 100));
	scene.parent = new LifeView(&scene, "parent", BRect(0, 0, 90, 90));
	scene.first = new LifeView(&scene, "first", BRect(0, 0, 10, 10));
	scene.actor = new LifeView(&scene, "actor", BRect(20, 0, 30, 10));
	scene.last = new LifeView(&scene, "last", BRect(40, 0, 50, 10));
	scene.parent->AddChild(scene.first);
	scene.parent->AddChild(scene.actor);
	scene.parent->AddChild(scene.last);
	if (!IsAttachWalk(walk)) {
		window->AddChild(scene.parent);
		window->UpdateIfNeeded();
	}

	scene.walk = walk;
	switch (walk) {
		case Walk::kActivation: {
			BMessage activated(B_WINDOW_ACTIVATED);
			activated.AddBool("active", true);
			window->DispatchMessage(&activated, window);
			break;
		}
		case Walk::kPulse:
			WindowAccess::Pulse(window);
			break;
		case Walk::kDraw:
			scene.parent->Invalidate();
			window->UpdateIfNeeded();
			break;
		case Walk::kAttached:
		case Walk::kAllAttached:
			window->AddChild(scene.parent);
			break;
		case Walk::kDetached:
		case Walk::kAllDetached:
			window->RemoveChild(scene.parent);
			break;
		case Walk::kResized:
			scene.parent->ResizeBy(5, 5);
			break;
		case Walk::kMouseDown: {
			BMessage down = WindowAccess::MouseMessage(B_MOUSE_DOWN, BPoint(25, 5), 1);
			window->DispatchMessage(&down, window);
			break;
		}
		case Walk::kNone:
			break;
	}
	scene.walk = Walk::kNone;
	ASSERT_TRUE(scene.acted);

	const std::vector<std::string>& log = scene.log;
	auto acted = std::find(log.begin(), log.end(), kActed);
	auto calls = [&](const char* name) { return std::count(log.begin(), log.end(), name); };
	auto callsAfter = [&](const char* name) { return std::count(acted, log.end(), name); };
	bool treeWalk = IsAttachWalk(walk) || IsDetachWalk(walk);
	bool moved = action == Action::kRemoveAndAddLaterSibling;
	for (const char* name : {"parent", "first", "actor", "last", "newcomer"})
		EXPECT_LE(calls(name), 1) << name;

	// A view deleted by the hook hears nothing more, but for the detaching of its own removal.
	for (const char* name : {"parent", "first", "actor", "last"}) {
		if (!scene.alive.count(name) && !IsDetachWalk(walk)) {
			EXPECT_EQ(callsAfter(name), 0) << name;
		}
	}
	// A view the hook attached is called only by its own attaching, or its removal's detaching.
	if (moved) {
		EXPECT_EQ(callsAfter("last"), treeWalk ? 1 : 0);
	}
	if (action == Action::kReplaceLaterSibling) {
		EXPECT_TRUE(scene.sameAddress);
		EXPECT_EQ(callsAfter("newcomer"), IsAttachWalk(walk) ? 1 : 0);
	}
	// Every view that was there throughout was called once; a press goes to one view only.
	if (walk == Walk::kMouseDown) {
		EXPECT_EQ(calls("actor"), 1);
		EXPECT_EQ(log.size(), 2u);
	} else {
		for (const char* name : {"parent", "first", "actor", "last"}) {
			bool throughout = scene.alive.count(name) && !(moved && !treeWalk && name == "last"s);
			if (throughout) {
				EXPECT_EQ(calls(name), 1) << name;
			}
		}
	}

	if (scene.alive.count("parent") && scene.parent->Window() == nullptr)
		delete scene.parent;
	window->Quit();
}

const char* WalkName(Walk walk)
{
	switch (walk) {
		case Walk::kActivation:
			return "Activation";
		case Walk::kPulse:
			return "Pulse";
		case Walk::kDraw:
			return "Draw";
		case Walk::kAttached:
			return "Attached";
		case Walk::kAllAttached:
			return "AllAttached";
		case Walk::kDetached:
			return "Detached";
		case Walk::kAllDetached:
			return "AllDetached";
		case Walk::kResized:
			return "Resized";
		case Walk::kMouseDown:
			return "MouseDown";
		case Walk::kNone:
			break;
	}
	return "None";
}

const char* ActionName(Action action)
{
	switch (action) {
		case Action::kDeleteSelf:
			return "DeletesItself";
		case Action::kDeleteLaterSibling:
			return "DeletesALaterSibling";
		case Action::kDeleteEarlierSibling:
			return "DeletesAnEarlierSibling";
		case Action::kDeleteParent:
			return "DeletesItsParent";
		case Action::kRemoveAndAddLaterSibling:
			return "RemovesAndAddsALaterSibling";
		case Action::kReplaceLaterSibling:
			return "ReplacesALaterSiblingAtItsAddress";
	}
	return "";
}

INSTANTIATE_TEST_SUITE_P(EveryWalk, ViewLifetimeTest,
	testing::Combine(testing::Values(Walk::kActivation, Walk::kPulse, Walk::kDraw, Walk::kAttached,
						 Walk::kAllAttached, Walk::kDetached, Walk::kAllDetached, Walk::kResized,
						 Walk::kMouseDown),
		testing::Values(Action::kDeleteSelf, Action::kDeleteLaterSibling,
			Action::kDeleteEarlierSibling, Action::kDeleteParent, Action::kRemoveAndAddLaterSibling,
			Action::kReplaceLaterSibling)),
	[](const testing::TestParamInfo<std::tuple<Walk, Action>>& info) {
		return std::string(WalkName(std::get<0>(info.param))) + "_"
			+ ActionName(std::get<1>(info.param));
	});

} // namespace
