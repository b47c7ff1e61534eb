/* Quorvellin converter plug-ins: the block record and the two entries a converter library exports.
 *
 * Quorvellin relays every UDP datagram it receives to a serial port, one write per datagram. When
 * it finds a converter library ("Quorvellin.so" on Linux, "Quorvellin.DLL" on Windows), every
 * datagram passes through it before it is written. It looks in exactly two places, in this order:
 * the directory of the Quorvellin program file itself, then the installed program's converter
 * folder lib/quorvellin/ beside the program's bin/ directory (<prefix>/lib/quorvellin/). On Linux
 * the file and its folder must not be writable by group or others, nor belong to a user other than
 * root and the one running Quorvellin, and the file must be no symbolic link. Keep
 * quorvellin_entry.h next to this header. Build and install on Linux, with SDK naming this header's
 * folder:
 *
 *     cc -shared -fPIC -I"$SDK" -o Quorvellin.so myconv.c          (C++: c++ ... myconv.cpp)
 *     install -m 644 Quorvellin.so <prefix>/lib/quorvellin/
 *
 * The library is loaded once, when the dialog opens, and unloaded when it closes. The converter
 * status in the dialog reads "In use" when an entry was found, "Error in DLL." when the library
 * loaded but has no usable entry, and "Not found." when no library loaded. Entries are called on
 * one thread, one datagram at a time; a slow entry slows the relay.
 *
 * Export exactly one of the two entries, under its exact undecorated name (C linkage; this header
 * declares them so), as a function defined in the library itself: an entry exported as data, or
 * one that only a library linked to yours provides, does not count. When a library exports both,
 * only CreateBlockA is used. No exception may leave an entry: catch everything inside.
 *
 * Form B, CreateBlockB(data, length, capacity), converts in place:
 *   - data points at the datagram's first byte, *length holds its length, and capacity bytes from
 *     data may be written (65536 in Quorvellin). *length is exactly 32 bits: store a uint32_t
 *     there, never a size_t.
 *   - Store the converted length in *length. 0 sends an empty write. A length above capacity is
 *     ignored: the datagram goes out with its received length and the bytes as you left them.
 *
 * Form A, CreateBlockA(block), is handed the block record itself:
 *   - The valid bytes run from m_pData + m_nStart up to, not including, m_pData + m_nEnd. On entry
 *     m_nStart is 0, m_nEnd the datagram's length and m_nCapacity the storage's size.
 *   - You may change the bytes in the storage and the offsets, keeping
 *     m_nStart <= m_nEnd <= m_nCapacity. What the record then describes is written.
 *   - You may point m_pData at a buffer of your own, with m_nCapacity its size and the offsets
 *     within it. That buffer stays yours: it is written for this datagram only and never freed by
 *     Quorvellin; keep it valid until your entry is called again or the library is unloaded. The
 *     next datagram arrives in Quorvellin's storage again.
 *   - A record that breaks these rules drops the datagram: nothing is written for it, and the
 *     dialog shows it as a failed write. Broken are a null m_pData, m_nStart > m_nEnd,
 *     m_nEnd > m_nCapacity, and storage (m_pData up to m_pData + m_nCapacity) that reaches into
 *     Quorvellin's storage without lying wholly inside it.
 *   - Before each datagram Quorvellin puts its own storage and capacity back, with both offsets 0.
 *   - Leave m_bLock and m_nOwner alone. m_bLock at QV_BLOCK_LOCKED with m_nOwner other than 0
 *     locks the record against Quorvellin, whose calls use the key 0: while it stays locked,
 *     Quorvellin cannot set the length of the datagrams that follow, and they reach your entry with
 *     m_nEnd at 0. Any other m_bLock value means unlocked.
 *
 * The entries' results are ignored. On 32-bit Windows the entries use __stdcall; export them
 * undecorated with a module-definition file ("EXPORTS CreateBlockA"), since __stdcall names are
 * otherwise decorated ("_CreateBlockA@4") and would not be found. With mingw-w64, --kill-at keeps
 * the decorated name out of the exports as well (examples/crlf.def is such a file):
 *
 *     i686-w64-mingw32-gcc -shared -o Quorvellin.DLL myconv.c myconv.def -Wl,--kill-at
 *
 * On Windows Quorvellin looks for Quorvellin.DLL in its own folder and the system folder only.
 */
#ifndef QUORVELLIN_CONVERTER_H
#define QUORVELLIN_CONVERTER_H

#include <stddef.h>
#include <stdint.h>

#include "quorvellin_entry.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QV_BLOCK_LOCKED 0xFF

/* The block record, natural alignment: 24 bytes with 32-bit pointers, 32 with 64-bit pointers. */
typedef struct CDataBlock {
  uint8_t* m_pData;     /* beginning of the storage */
  uint8_t m_bLock;      /* QV_BLOCK_LOCKED: locked to m_nOwner; any other value: unlocked */
  uint32_t m_nStart;    /* offset of the first valid byte, from m_pData */
  uint32_t m_nCapacity; /* size of the storage in bytes */
  uint32_t m_nEnd;      /* offset of the byte after the last valid one, from m_pData */
  uint32_t m_nOwner;    /* owner key of the lock */
} CDataBlock;

#if defined(__cplusplus)
#define QV_STATIC_ASSERT(condition, message) static_assert(condition, message)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QV_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

#ifdef QV_STATIC_ASSERT
QV_STATIC_ASSERT(offsetof(CDataBlock, m_pData) == 0, "m_pData comes first");
QV_STATIC_ASSERT(offsetof(CDataBlock, m_bLock) == sizeof(void*), "m_bLock follows the pointer");
QV_STATIC_ASSERT(offsetof(CDataBlock, m_nStart) == sizeof(void*) + 4, "m_nStart");
QV_STATIC_ASSERT(offsetof(CDataBlock, m_nCapacity) == sizeof(void*) + 8, "m_nCapacity");
QV_STATIC_ASSERT(offsetof(CDataBlock, m_nEnd) == sizeof(void*) + 12, "m_nEnd");
QV_STATIC_ASSERT(offsetof(CDataBlock, m_nOwner) == sizeof(void*) + 16, "m_nOwner");
QV_STATIC_ASSERT(sizeof(CDataBlock) == (sizeof(void*) == 4 ? 24 : 32), "record size");
#undef QV_STATIC_ASSERT
#endif

/* Form A: converts the datagram described by the record, which it may rewrite (see above). */
QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockA(CDataBlock* block);

/* Form B: converts length bytes at data in place, with room for capacity bytes, and stores the
 * converted length in *length. */
QV_CONVERTER_EXPORT int QV_CONVERTER_CALL CreateBlockB(uint8_t* data, uint32_t* length,
                                                       uint32_t capacity);

#ifdef __cplusplus
}
#endif

#endif
