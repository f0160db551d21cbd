/* A GTK 3 window with a focused text view whose caret the accessibility tests
 * read through AT-SPI from another process, as they read the Qt fixture's.
 * With the argument "empty-line" the caret stands on an empty line after a
 * line of text. Prints "<window id> <x> <y> <w> <h>" (the caret rectangle in
 * screen pixels) once shown, then runs until killed. */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <stdio.h>
#include <string.h>

static gboolean report(gpointer data)
{
    GtkTextView *view = GTK_TEXT_VIEW(data);
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(view);
    GtkTextIter caret;
    gtk_text_buffer_get_iter_at_mark(buffer, &caret, gtk_text_buffer_get_insert(buffer));
    GdkRectangle location;
    gtk_text_view_get_iter_location(view, &caret, &location);
    int x = 0;
    int y = 0;
    gtk_text_view_buffer_to_window_coords(view, GTK_TEXT_WINDOW_WIDGET, location.x, location.y, &x, &y);
    GtkWidget *toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    int inWindowX = 0;
    int inWindowY = 0;
    gtk_widget_translate_coordinates(GTK_WIDGET(view), toplevel, x, y, &inWindowX, &inWindowY);
    GdkWindow *window = gtk_widget_get_window(toplevel);
    int originX = 0;
    int originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    const int scale = gtk_widget_get_scale_factor(toplevel);
    printf("%lu %d %d %d %d\n", (unsigned long)gdk_x11_window_get_xid(window), (originX + inWindowX) * scale,
           (originY + inWindowY) * scale, (location.width > 0 ? location.width : 1) * scale, location.height * scale);
    fflush(stdout);
    return G_SOURCE_REMOVE;
}

int main(int argc, char **argv)
{
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "gtk-caret-fixture");
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 120);
    gtk_window_move(GTK_WINDOW(window), 200, 150);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    GtkWidget *other = gtk_entry_new();
    GtkWidget *view = gtk_text_view_new();
    gtk_box_pack_start(GTK_BOX(box), other, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    const gboolean emptyLine = argc > 1 && strcmp(argv[1], "empty-line") == 0;
    gtk_text_buffer_set_text(buffer, emptyLine ? "abcdefgh\n" : "abcdefgh", -1);
    GtkTextIter caret;
    gtk_text_buffer_get_iter_at_offset(buffer, &caret, emptyLine ? 9 : 3);
    gtk_text_buffer_place_cursor(buffer, &caret);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(view);
    g_timeout_add(300, report, view);
    gtk_main();
    return 0;
}
