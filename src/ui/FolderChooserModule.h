#pragma once

// The C interface of the folder chooser module, a library the window loads the first time it
// shows the desktop's folder chooser: GTK's, in our process, over one of our X windows. GTK
// runs on the GLib main context that the application's event loop already runs.
extern "C" {

// Called once per chooser shown: the chosen folder's path, or null when the user cancelled.
typedef void (*PixmothFolderChosen)(void* context, const char* path);

struct PixmothFolderChooserModule {
    int version;
    // Starts GTK on Qt's X display (`xDisplay`, an Xlib Display*); null on success, else why
    // not. GTK starts once; later calls give the first answer.
    const char* (*start)(void* xDisplay, const char* programName);
    // Shows a modal chooser of folders, transient for the X window `parent`, in `folder` (a
    // local path, or null). Returns it for close().
    void* (*open)(unsigned long parent, const char* title, const char* acceptLabel, const char* folder,
        PixmothFolderChosen done, void* context);
    // Closes a chooser that is still shown, without calling its `done`.
    void (*close)(void* chooser);
};

// The one symbol the module exports.
const PixmothFolderChooserModule* pixmoth_folder_chooser_module(void);
}

inline constexpr int pixmothFolderChooserModuleVersion = 1;
inline constexpr char pixmothFolderChooserModuleEntry[] = "pixmoth_folder_chooser_module";
