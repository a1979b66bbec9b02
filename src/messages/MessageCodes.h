// The `what` codes of the messages between the parts of the program. Messages carry no fields
// unless named here.
#pragma once

enum {
	// The About alert to the main view: copy an address to the clipboard; int32 "which": 0 the
	// web page, 1 the e-mail address, 2 nothing.
	kMsgCopyAddress = 100,
	// The Teach check box: teach mode was switched on or off.
	kMsgTeachSwitched = 101,
	// The save panel: save the bindings under a name; entry_ref "directory", string "name".
	kMsgSaveSettingNamed = 102,
	// The Auto launch check box; not acted on, its state is read when needed.
	kMsgAutoLaunch = 103,

	// The settings box's buttons.
	kMsgLoadSetting = 301,
	kMsgSaveSetting = 302,
	// Opens the save panel.
	kMsgSaveSettingAs = 303,
	kMsgDeleteSetting = 304,
	// Clears all bindings.
	kMsgNewSetting = 305,
	// The alert that asks before a setting is removed for good: string "path", int32 "which":
	// 1 to delete, 0 to keep it.
	kMsgDeleteAnswered = 306,

	// A function button to its tab page: the function at index code - kMsgFunctionButtonFirst of
	// the page's tab was pressed.
	kMsgFunctionButtonFirst = 500,
	kMsgFunctionButtonLast = 699,
	// A tab page to the main window: a function button was pressed; pointer "FunctionPointer", a
	// copy owned by the receiver.
	kMsgFunctionPressed = 800,

	// The teach popup's auto-okay check box; not acted on, its state is read when a key arrives.
	kMsgAutoOkay = 900,
	// Accept the captured key and send the teach result.
	kMsgTeachOkay = 901,
	// Hide the popup without a result.
	kMsgTeachCancel = 902,

	// The receiver link: a key code was read; data "FingerPrint": the 6 bytes, type
	// B_STRING_TYPE, fixed size (FingerPrint.h writes and reads it).
	kMsgKeyPressed = 950,
	// The teach popup to the main window: bind a key; data "FingerPrint", pointer
	// "FunctionPointer" (owned by the receiver).
	kMsgBindKey = 951,
	// The receiver link: no code came for 200 ms after the last one; the key was released.
	kMsgKeyReleased = 952,
	// The receiver link: the receiver answered the probe.
	kMsgReceiverFound = 953,
	// The receiver link: the receiver stopped answering (unplugged, its daemon stopped); a key
	// that was down has been released first, and the search runs again.
	kMsgReceiverLost = 954,
	// The search's report to the main window, after a pass that found no receiver and saw other
	// devices than the pass before: string "status", what the status line shows while searching.
	kMsgReceiverSearching = 955,

	// The function box to the main window: the selected configuration could not be read; string
	// "name": the file's name.
	kMsgConfigNotRead = 960,

	// The bindings window. Command+B opens it, or brings it to the front.
	kMsgShowBindings = 'BndW',
	// The main window to it: the table as rows, in pieces; int32 "generation", int32 "first"
	// (the table index of the piece's first row; a piece at 0 starts the table over), int32
	// "total" (the rows of the whole table), and per binding in table order data "FingerPrint"
	// (as in kMsgKeyPressed), strings "keyName" (the receiver's name of the key, or ""), "title",
	// "configuration", "kind" and bool "changed" (the configuration now defines the function
	// otherwise). A piece that follows on the rows held appends to them: the rest of the table,
	// or a binding added.
	kMsgBindingsList = 'BndL',
	// The main window to it: the rows at int32 "index" (ascending, one or more) of the table at
	// int32 "from" were removed, which gave the table at int32 "generation".
	kMsgBindingsRemoved = 'BndX',
	// The main window to it: a key came; data "FingerPrint" as in kMsgKeyPressed.
	kMsgBindingsKey = 'BndK',
	// Its list to itself: the selected rows were invoked (Enter, a double click).
	kMsgBindingsInvoked = 'BndI',
	// It to the main window: remove, or run, the bindings at int32 "index" (one or more) of the
	// table as it was at int32 "generation".
	kMsgRemoveBindings = 'BndD',
	kMsgRunBindings = 'BndR',
	// The same, to replace their copies of functions that their configurations have changed.
	kMsgUpdateBindings = 'BndU',
	// Its "Update" button to itself.
	kMsgBindingsUpdatePressed = 'BndP',

	// A list of files: its selection changed.
	kMsgSelectionChanged = 'SelC',
};
