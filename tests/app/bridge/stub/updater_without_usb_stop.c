/* The native library's C surface with usb_stop left out: the binding must refuse
   the usb_ family as a whole, and bind the others. */
#include <stddef.h>

/* Every usb_ function except usb_stop, each doing nothing and returning NULL or 0; they exist so
   that a missing name is the only reason binding fails. */
void* usb_create(void) { return NULL; }
void usb_destroy(void* handle) { (void)handle; }
void usb_start(void* handle) { (void)handle; }
void usb_process(void* handle) { (void)handle; }
void usb_set_callback(void* handle, void (*callback)(int)) {
    (void)handle;
    (void)callback;
}
int usb_unmount(void* handle, const char* path) {
    (void)handle;
    (void)path;
    return 0;
}
int usb_count(void* handle) {
    (void)handle;
    return 0;
}
const char* usb_get(void* handle, int index) {
    (void)handle;
    (void)index;
    return NULL;
}

/* The complete tavri_info_ family; the getters return 0 whatever the handle, which the binding
   test relies on when it passes a null handle. */
void* tavri_info_create(void) { return NULL; }
void tavri_info_destroy(void* handle) { (void)handle; }
int tavri_info_load(void* handle, const char* path) {
    (void)handle;
    (void)path;
    return 0;
}
int tavri_info_save(void* handle, const char* path) {
    (void)handle;
    (void)path;
    return 0;
}
int tavri_info_get_type(void* handle) {
    (void)handle;
    return 0;
}
void tavri_info_set_type(void* handle, int type) {
    (void)handle;
    (void)type;
}
int tavri_info_get_serial(void* handle) {
    (void)handle;
    return 0;
}
void tavri_info_set_serial(void* handle, int serial) {
    (void)handle;
    (void)serial;
}

/* The complete wine_ family. No answer_to_everything is defined in this file, which is why the exe
   links fail to bind and name that function. */
void* wine_create(void) { return NULL; }
void wine_destroy(void* handle) { (void)handle; }
int wine_load(void* handle, const char* path) {
    (void)handle;
    (void)path;
    return 0;
}
/* Returns a string literal, so the pointer stays valid after the call, and the caller sees an
   empty text. */
const char* wine_get_product_number(void* handle) {
    (void)handle;
    return "";
}
const char* wine_get_internal_name(void* handle) {
    (void)handle;
    return "";
}
