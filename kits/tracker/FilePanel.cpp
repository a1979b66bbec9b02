#include "FilePanel.h"

#include "FilePanelWindow.h"

#include <Application.h>
#include <Path.h>

using BPrivate::FilePanelWindow;

BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
	uint32 nodeFlavors, bool allowMultipleSelection, BMessage* message, BRefFilter* filter,
	bool modal, bool hideWhenDone)
	: fMode(mode)
{
	fWindow = new FilePanelWindow(modal);
	fWindowMessenger = BMessenger(fWindow);
	fWindow->SetTarget(target != nullptr ? *target : be_app_messenger);
	fWindow->SetMessage(message);
	fWindow->SetHideWhenDone(hideWhenDone);
	if (directory != nullptr)
		SetPanelDirectory(directory);
	else
		fWindow->SetFolder(".");
	// The window runs from the start, hidden, so that any thread can lock it to set it up.
	fWindow->Run();
}

BFilePanel::~BFilePanel()
{
	if (FilePanelWindow* window = _LockWindow())
		window->Quit();
}

FilePanelWindow* BFilePanel::_LockWindow() const
{
	return fWindowMessenger.LockTarget() ? fWindow : nullptr;
}

void BFilePanel::Show()
{
	if (FilePanelWindow* window = _LockWindow()) {
		window->ShowPanel();
		window->Unlock();
	}
}

void BFilePanel::Hide()
{
	if (FilePanelWindow* window = _LockWindow()) {
		window->HidePanel();
		window->Unlock();
	}
}

bool BFilePanel::IsShowing() const
{
	bool showing = false;
	if (FilePanelWindow* window = _LockWindow()) {
		showing = !window->IsHidden();
		window->Unlock();
	}
	return showing;
}

BWindow* BFilePanel::Window() const
{
	return fWindow;
}

void BFilePanel::SetTarget(BMessenger target)
{
	if (FilePanelWindow* window = _LockWindow()) {
		window->SetTarget(target);
		window->Unlock();
	}
}

void BFilePanel::SetMessage(BMessage* message)
{
	if (FilePanelWindow* window = _LockWindow()) {
		window->SetMessage(message);
		window->Unlock();
	}
}

void BFilePanel::SetPanelDirectory(const char* directory)
{
	if (FilePanelWindow* window = _LockWindow()) {
		window->SetFolder(directory);
		window->Unlock();
	}
}

void BFilePanel::SetPanelDirectory(const entry_ref* directory)
{
	BPath path(directory);
	if (directory != nullptr && path.InitCheck() == B_OK)
		SetPanelDirectory(path.Path());
}

void BFilePanel::GetPanelDirectory(entry_ref* ref) const
{
	if (ref == nullptr)
		return;
	if (FilePanelWindow* window = _LockWindow()) {
		if (get_ref_for_path(window->Folder().c_str(), ref) != B_OK)
			*ref = entry_ref();
		window->Unlock();
	}
}

void BFilePanel::SetSaveText(const char* text)
{
	if (FilePanelWindow* window = _LockWindow()) {
		window->SetSaveText(text);
		window->Unlock();
	}
}

void BFilePanel::SetHideWhenDone(bool hideWhenDone)
{
	if (FilePanelWindow* window = _LockWindow()) {
		window->SetHideWhenDone(hideWhenDone);
		window->Unlock();
	}
}

void BFilePanel::SetAsksBeforeReplacing(bool ask)
{
	if (FilePanelWindow* window = _LockWindow()) {
		window->SetAsksBeforeReplacing(ask);
		window->Unlock();
	}
}

bool BFilePanel::AsksBeforeReplacing() const
{
	bool asks = true;
	if (FilePanelWindow* window = _LockWindow()) {
		asks = window->AsksBeforeReplacing();
		window->Unlock();
	}
	return asks;
}

bool BFilePanel::HidesWhenDone() const
{
	bool hides = true;
	if (FilePanelWindow* window = _LockWindow()) {
		hides = window->HidesWhenDone();
		window->Unlock();
	}
	return hides;
}
