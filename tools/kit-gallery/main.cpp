// tovaris-kit-gallery: a window with every control of the interface kit, for trying the kit
// under a real X server. Without a display it runs offscreen; --snapshot FILE then writes the
// window as a PNG file and quits.
#include "GalleryWindow.h"

#include <Application.h>
#include <Screen.h>
#include <WindowSnapshot.h>

#include <cstdio>
#include <cstring>

namespace {

class GalleryApplication : public BApplication {
public:
	explicit GalleryApplication(const char* snapshot)
		: BApplication("application/x-vnd.Tovaris-KitGallery"),
		  fSnapshot(snapshot)
	{
	}

	void ReadyToRun() override
	{
		BRect screen = BScreen().Frame();
		BRect frame(0, 0, 1000, 640);
		frame.OffsetTo(std::max(0.0f, (screen.Width() - frame.Width()) / 2),
			std::max(0.0f, (screen.Height() - frame.Height()) / 2));
		fWindow = new GalleryWindow(frame);
		fWindow->Show();
		if (fSnapshot != nullptr) {
			status_t status = B_ERROR;
			if (fWindow->Lock()) {
				status = write_window_snapshot(fWindow, fSnapshot);
				fWindow->Unlock();
			}
			if (status != B_OK) {
				fprintf(stderr, "tovaris-kit-gallery: cannot write %s\n", fSnapshot);
				fFailed = true;
			}
			PostMessage(B_QUIT_REQUESTED);
		}
	}

	bool fFailed = false;

private:
	const char* fSnapshot;
	GalleryWindow* fWindow = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
	const char* snapshot = nullptr;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--snapshot") == 0 && i + 1 < argc) {
			snapshot = argv[++i];
		} else {
			fprintf(stderr, "usage: tovaris-kit-gallery [--snapshot FILE.png]\n");
			return 2;
		}
	}
	GalleryApplication application(snapshot);
	application.Run();
	return application.fFailed ? 1 : 0;
}
