// A small GTK window with an address field, for the accessibility tests.
// Usage: lmr_test_address_bar_window <title> <text>; prints the window's X id when shown.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* title = argc > 1 ? argv[1] : "Test Browser";
  const char* text = argc > 2 ? argv[2] : "";
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  GtkWidget* button = gtk_button_new_with_label("Reload");
  GtkWidget* entry = gtk_entry_new();
  atk_object_set_name(gtk_widget_get_accessible(entry), "Address and search bar");
  gtk_entry_set_text(GTK_ENTRY(entry), text);
  GtkWidget* search = gtk_entry_new();
  atk_object_set_name(gtk_widget_get_accessible(search), "Find in page");
  gtk_entry_set_text(GTK_ENTRY(search), "not the address");
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), search, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(entry);  // typing goes to the address field
  printf("%lu\n", static_cast<unsigned long>(gdk_x11_window_get_xid(gtk_widget_get_window(window))));
  fflush(stdout);
  gtk_main();
  return 0;
}
