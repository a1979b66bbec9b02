// The application object: a looper whose loop runs on the thread that calls Run(), as on the
// platform. There is one per program, reachable as be_app.
#pragma once

#include <Looper.h>
#include <Messenger.h>
#include <Roster.h>

#include <memory>
#include <string>

class BWindow;

namespace BPrivate {
class RosterServer;
} // namespace BPrivate

class BApplication : public BLooper {
public:
	explicit BApplication(const char* signature);
	BApplication(const char* signature, status_t* error);
	~BApplication() override;

	// The application registers its signature with the roster when it is made, so that other
	// programs reach it by signature; a failed registration leaves it running unreachable (it
	// is reported on the standard error stream, and by RegistrationStatus()).
	status_t InitCheck() const { return fInitStatus; }
	status_t RegistrationStatus() const { return fRegistrationStatus; }
	const char* Signature() const { return fSignature.c_str(); }
	// This program: its thread and process, its signature and its executable.
	status_t GetAppInfo(app_info* info) const;

	// Runs the message loop on the calling thread until Quit(); returns that thread's id.
	thread_id Run() override;
	// Ends the loop; the object stays and is deleted by the program after Run() returns.
	void Quit() override;
	// Asks every window, as on the platform: each is locked and asked in turn; a window that
	// agrees is quit; the first that refuses stops the round and the application stays.
	bool QuitRequested() override;
	// A message with specifiers is first resolved as the scripting protocol defines: the
	// target's ResolveSpecifier is asked, and the handler it names asked in turn, until one
	// keeps the message without popping a specifier. A handler in another looper gets the
	// message posted; a null answer (the resolver replied itself) ends it.
	void DispatchMessage(BMessage* message, BHandler* handler) override;

	virtual void ReadyToRun();
	virtual void AboutRequested();

	int32 CountWindows() const;
	BWindow* WindowAt(int32 index) const;

	// For the interface kit: windows register themselves so that the application can see them.
	static void _RegisterWindow(BWindow* window, BLooper* asLooper);
	static void _UnregisterWindow(BWindow* window);

protected:
	void BeforeWait() override;

private:
	void _Init(const char* signature, status_t* error);

	std::string fSignature;
	status_t fInitStatus = B_NO_INIT;
	status_t fRegistrationStatus = B_NO_INIT;
	std::unique_ptr<BPrivate::RosterServer> fRosterServer;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;
