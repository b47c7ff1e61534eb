/* Quorvellin converter plug-ins: how an entry is called and exported. Shared by the converters
 * (through quorvellin_converter.h) and by Quorvellin itself, so both sides agree on every platform.
 */
#ifndef QUORVELLIN_ENTRY_H
#define QUORVELLIN_ENTRY_H

/* On 32-bit Windows the entries use the Win32 API's convention: the entry removes its arguments. */
#if defined(_WIN32) && !defined(_WIN64)
#define QV_CONVERTER_CALL __stdcall
#else
#define QV_CONVERTER_CALL
#endif

#if defined(_WIN32)
#define QV_CONVERTER_EXPORT __declspec(dllexport)
#else
#define QV_CONVERTER_EXPORT __attribute__((visibility("default")))
#endif

#endif
