#pragma once

// Records of the native library. App only passes pointers to them and never looks inside.
struct CUsbDetector;
struct CTavriInfo;
struct CWineApi;
