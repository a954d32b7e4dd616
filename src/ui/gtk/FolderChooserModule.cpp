/*
 * Shows GTK's folder chooser over a window given by its X11 id, for a caller that reaches it
 * through a table of functions. start has to succeed before open, because it initialises GTK on
 * the caller's display. Each open hands out a Chooser that ends in one of two ways: the user's
 * response destroys it and then calls done, or close destroys it and done is not called. Once done
 * has been called the handle is dead and must not go to close.
 */
#include "ui/FolderChooserModule.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <string>
#include <vector>

namespace {

struct Chooser {
    GtkWidget* dialog = nullptr;
    GdkWindow* parent = nullptr;
    PixmothFolderChosen done = nullptr;
    void* context = nullptr;
};

void destroy(Chooser* chooser)
{
    // From here on no signal can reach onResponse with a chooser that is about to be deleted.
    g_signal_handlers_disconnect_by_data(chooser->dialog, chooser);
    gtk_widget_destroy(chooser->dialog);
    if (chooser->parent)
        g_object_unref(chooser->parent);
    delete chooser;
}

void onResponse(GtkDialog* dialog, gint response, gpointer data)
{
    auto* chooser = static_cast<Chooser*>(data);
    // Any response but accept leaves path null, which tells done that no folder was chosen. The
    // string is freed once done returns, so done must copy what it wants to keep.
    gchar* path = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
    // Read out before destroy deletes the chooser that holds them.
    const PixmothFolderChosen done = chooser->done;
    void* context = chooser->context;
    destroy(chooser);
    done(context, path);
    g_free(path);
}

const char* start(void* xDisplay, const char* programName)
{
    // GTK is initialised once per process: later calls ignore their arguments and return the first
    // outcome, null for success.
    static bool tried = false;
    static const char* failure = nullptr;
    if (tried)
        return failure;
    tried = true;
    // The process's locale is the application's; GTK takes it as it is.
    gtk_disable_setlocale();
    // GTK on the display Qt draws on, even where a Wayland one is named too.
    gdk_set_allowed_backends("x11");
    std::string program = programName ? programName : "pixmoth-mirror";
    std::string option = "--display";
    std::string display = XDisplayString(static_cast<Display*>(xDisplay));
    std::vector<char*> arguments{ program.data(), option.data(), display.data(), nullptr };
    // The closing null is not counted: program, option and display make 3.
    int count = int(arguments.size()) - 1;
    char** values = arguments.data();
    if (!gtk_init_check(&count, &values))
        failure = "GTK cannot open the display";
    return failure;
}

void* open(unsigned long parent, const char* title, const char* acceptLabel, const char* folder,
    PixmothFolderChosen done, void* context)
{
    auto* chooser = new Chooser;
    chooser->done = done;
    chooser->context = context;
    // The cancel button as GTK's own dialogs word it, in GTK's translation.
    chooser->dialog = gtk_file_chooser_dialog_new(title, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
        g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL, acceptLabel, GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(chooser->dialog), GTK_RESPONSE_ACCEPT);
    gtk_window_set_modal(GTK_WINDOW(chooser->dialog), TRUE);
    if (folder && *folder)
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser->dialog), folder);
    g_signal_connect(chooser->dialog, "response", G_CALLBACK(onResponse), chooser);
    // Over our window: the window manager keeps it above and places it there.
    gtk_widget_realize(chooser->dialog);
    // The dialog has a GdkWindow to attach only because it was realized above. With no parent, or
    // one that GDK cannot wrap, it opens as a window of its own.
    if (parent) {
        chooser->parent = gdk_x11_window_foreign_new_for_display(gdk_display_get_default(), parent);
        if (chooser->parent)
            gdk_window_set_transient_for(gtk_widget_get_window(chooser->dialog), chooser->parent);
    }
    gtk_window_present(GTK_WINDOW(chooser->dialog));
    return chooser;
}

void close(void* chooser)
{
    destroy(static_cast<Chooser*>(chooser));
}

const PixmothFolderChooserModule module{ pixmothFolderChooserModuleVersion, start, open, close };

} // namespace

extern "C" __attribute__((visibility("default"))) const PixmothFolderChooserModule* pixmoth_folder_chooser_module(void)
{
    return &module;
}
