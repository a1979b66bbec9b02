// A save panel aimed at a recording window, and ways to read and drive it from a test.
#pragma once

#include "WindowTestSupport.h"

#include <Button.h>
#include <FilePanel.h>
#include <FilePanelWindow.h>
#include <ListView.h>
#include <Path.h>
#include <TextControl.h>
#include <TextView.h>

#include <memory>
#include <string>
#include <vector>

namespace tracker_test {

using interface_test::RecordingWindow;
using interface_test::WithLock;

constexpr uint32 kSaveAnswer = 102;

// Counts the messages it gets, in the panel's window, so a test knows the panel got that far.
class SyncHandler : public BHandler {
public:
	void MessageReceived(BMessage*) override { fCount++; }

	std::atomic<int32> fCount{0};
};

class PanelFixture {
public:
	PanelFixture()
	{
		fTarget = new RecordingWindow(BRect(600, 100, 700, 160), "Target");
		fTarget->Show();
		BMessenger target(fTarget);
		BMessage message(kSaveAnswer);
		fPanel = std::make_unique<BFilePanel>(B_SAVE_PANEL, &target, nullptr, 0, false, &message,
			nullptr, false, true);
		fPanel->SetSaveText("Untitled");
		WithLock(Window(), [&] { Window()->AddHandler(&fSync); });
	}

	~PanelFixture()
	{
		WithLock(Window(), [&] { Window()->RemoveHandler(&fSync); });
		fPanel.reset();
		interface_test::Close(fTarget);
	}

	BPrivate::FilePanelWindow* Window() const
	{
		return static_cast<BPrivate::FilePanelWindow*>(fPanel->Window());
	}

	// The list's rows as shown, folders with their "/".
	std::vector<std::string> Shown() const
	{
		std::vector<std::string> rows;
		WithLock(Window(), [&] {
			BListView* list = Window()->List();
			for (int32 i = 0; i < list->CountItems(); i++)
				rows.push_back(static_cast<BStringItem*>(list->ItemAt(i))->Text());
		});
		return rows;
	}

	std::string Folder() const
	{
		std::string folder;
		WithLock(Window(), [&] { folder = Window()->Folder(); });
		return folder;
	}

	std::string Note() const
	{
		std::string note;
		WithLock(Window(), [&] { note = Window()->Note(); });
		return note;
	}

	std::string Name() const
	{
		std::string name;
		WithLock(Window(), [&] { name = Window()->NameControl()->Text(); });
		return name;
	}

	// The save answers the target got: the folder's path and the name of each.
	std::vector<std::pair<std::string, std::string>> Answers() const
	{
		std::vector<std::pair<std::string, std::string>> answers;
		WithLock(fTarget, [&] {
			for (const BMessage& message : fTarget->fMessages) {
				if (message.what != kSaveAnswer)
					continue;
				entry_ref directory;
				const char* name = nullptr;
				std::string path = "(no directory)";
				if (message.FindRef("directory", &directory) == B_OK)
					path = BPath(&directory).Path();
				message.FindString("name", &name);
				answers.emplace_back(path, name != nullptr ? name : "(no name)");
			}
		});
		return answers;
	}

	bool WaitShowing(bool showing = true) const
	{
		return tovaris_test::WaitUntil([&] { return fPanel->IsShowing() == showing; });
	}

	// Waits until the panel and then the target have handled everything posted so far.
	bool WaitIdle() const
	{
		for (int round = 0; round < 2; round++) {
			int32 before = fSync.fCount.load();
			if (Window()->PostMessage(interface_test::kSync, &fSync) != B_OK)
				return false;
			if (!tovaris_test::WaitUntil([&] { return fSync.fCount.load() > before; }))
				return false;
		}
		return interface_test::WaitIdle(fTarget);
	}

	BPoint Middle(BView* view) const
	{
		BPoint middle;
		WithLock(Window(), [&] {
			BRect frame = view->ConvertToWindow(view->Bounds());
			middle = BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
		});
		return middle;
	}

	RecordingWindow* fTarget;
	std::unique_ptr<BFilePanel> fPanel;
	mutable SyncHandler fSync;
};

} // namespace tracker_test
