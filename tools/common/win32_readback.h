// Test helpers for real Win32 windows: run the thread's waiting messages, and
// read a window's client pixels back as the screen shows them.

#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace win32test {

// Runs every message waiting for this thread.
inline void pumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The window's client pixels read back with BitBlt, as 0x00RRGGBB words.
inline std::vector<uint32_t> readPixels(HWND hwnd, int width, int height) {
    std::vector<uint32_t> out(size_t(width) * size_t(height), 0xDEADBEEF);
    HDC windowDC = GetDC(hwnd);
    HDC memoryDC = CreateCompatibleDC(windowDC);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memoryDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memoryDC, bitmap);
    BitBlt(memoryDC, 0, 0, width, height, windowDC, 0, 0, SRCCOPY);
    GdiFlush();
    if (bits) std::memcpy(out.data(), bits, out.size() * 4);
    SelectObject(memoryDC, old);
    DeleteObject(bitmap);
    DeleteDC(memoryDC);
    ReleaseDC(hwnd, windowDC);
    return out;
}

}  // namespace win32test
