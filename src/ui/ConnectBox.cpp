#include "ConnectBox.h"

#include "FuncView.h"

#include <ConfigReader.h>
#include <MessageCodes.h>

#include <AppDefs.h>
#include <Errors.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <RegularFile.h>
#include <StringView.h>
#include <TabView.h>
#include <Window.h>

#include <cerrno>
#include <string>

ConnectBox::ConnectBox(BRect frame, const char* name, BView* panelView, uint32 resizingMode,
	uint32 flags, border_style border, const BFont* labelFont, float labelSize)
	: BBox(frame, name, resizingMode, flags, border),
	  labelFont(labelFont),
	  labelSize(labelSize),
	  panelView(panelView)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
}

ConnectBox::~ConnectBox() = default;

void ConnectBox::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case B_SIMPLE_DATA:
		case kMsgSelectionChanged:
			break;
		default:
			BBox::MessageReceived(message);
			break;
	}
}

void ConnectBox::AttachedToWindow()
{
	ModifyTheTabView();
	MakeFocus(true);
}

void ConnectBox::Draw(BRect updateRect)
{
	SetFont(labelFont, B_FONT_ALL);
	SetFontSize(labelSize);
	BBox::Draw(updateRect);
}

void ConnectBox::SetCurrentConfig(const char* path)
{
	// Null becomes "", since the rebuild reads the first character of the path.
	currentConfig = path != nullptr ? path : "";
	ModifyTheTabView();
}

bool ConnectBox::Stamp::operator==(const Stamp& other) const
{
	return device == other.device && inode == other.inode && size == other.size
		&& modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

ConnectBox::Stamp ConnectBox::_StampOf(const char* path)
{
	Stamp stamp;
	struct stat info;
	if (path[0] != '\0' && stat(path, &info) == 0) {
		stamp.device = info.st_dev;
		stamp.inode = info.st_ino;
		stamp.size = info.st_size;
		stamp.modified = info.st_mtim;
	}
	return stamp;
}

void ConnectBox::Reload(const char* path)
{
	currentConfig = path != nullptr ? path : "";
	if (tabView != nullptr && fShownPath == currentConfig && _StampOf(currentConfig) == fShownStamp)
		return;
	ModifyTheTabView();
}

void ConnectBox::_AddErrorPage(BRect frame)
{
	std::string path(currentConfig);
	size_t slash = path.rfind('/');
	std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
	std::string reason = LastConfigurationError();
	status_t readStatus = LastConfigurationReadStatus();
	if (reason.empty() && readStatus == status_from_errno(EFBIG))
		reason = strerror_reading(readStatus);
	else if (reason.empty())
		reason = "The file cannot be opened, or it is empty.";

	auto* view = new BView(frame, "", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	view->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	view->AddChild(new BStringView(BRect(10, 10, frame.Width() - 10, 28), "ErrorFile",
		("Could not read \"" + name + "\"").c_str(), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP));
	view->AddChild(new BStringView(BRect(10, 34, frame.Width() - 10, 52), "ErrorText",
		reason.c_str(), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP));
	auto* tab = new BTab(nullptr);
	tabView->AddTab(view, tab);
	tab->SetLabel(name.c_str());

	BMessage message(kMsgConfigNotRead);
	message.AddString("name", name.c_str());
	Window()->PostMessage(&message, Window());
}

void ConnectBox::ModifyTheTabView()
{
	BWindow* window = Window();
	if (window == nullptr || !window->Lock())
		return;
	fShownPath = currentConfig;
	fShownStamp = _StampOf(currentConfig);
	BRect bounds = Bounds();
	if (tabView != nullptr) {
		RemoveChild(tabView);
		delete tabView;
	}
	tabView = new BTabView(BRect(8, 20, bounds.right - 8, bounds.bottom - 9), "FuncsTab",
		B_WIDTH_AS_USUAL, B_FOLLOW_ALL_SIDES,
		B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_NAVIGABLE_JUMP | B_FRAME_EVENTS | B_NAVIGABLE);
	tabView->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	AddChild(tabView);

	BRect page = FuncView::PageFrame(tabView);
	defaultAutoStart = -1;
	if (ConfigurationNode* configuration = GetConfiguration(currentConfig)) {
		if (configuration->members.defaultAutoStartGiven)
			defaultAutoStart = configuration->members.defaultAutoStart ? 1 : 0;
		KvList<TabNode>& tabs = configuration->members.tabs;
		while (TabNode* node = tabs.First()) {
			auto* view = new FuncView(page, "", node, tabView, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
			auto* tab = new BTab(nullptr);
			tabView->AddTab(view, tab);
			tab->SetLabel(node->members.title);
			// The page owns the record from here on.
			node->Remove();
		}
		delete configuration;
	} else if (currentConfig[0] != '\0') {
		_AddErrorPage(page);
	}
	tabView->SetTabWidth(B_WIDTH_FROM_WIDEST);
	tabView->Select(0);
	window->Unlock();
}
