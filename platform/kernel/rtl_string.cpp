/*
 * Sets up counted strings, whose lengths are in bytes and leave out the terminator. The two init
 * calls only point at the caller's text, while the conversion can allocate its buffer from pool.
 * Such a buffer goes back through RtlFreeUnicodeString, which frees with the same tag.
 */
#include <wdm.h>

#include "internal.h"

VOID NTAPI RtlInitAnsiString(PANSI_STRING DestinationString, PCSZ SourceString) {
  // The count stops at 0xFFFE so that n + 1, with the terminator, still fits a USHORT.
  USHORT n = 0;
  if (SourceString != nullptr) {
    while (SourceString[n] != 0 && n < 0xFFFE) ++n;
  }
  DestinationString->Buffer = const_cast<PCHAR>(SourceString);
  DestinationString->Length = n;
  DestinationString->MaximumLength = SourceString ? static_cast<USHORT>(n + 1) : 0;
}

VOID NTAPI RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString) {
  // 0x7FFE characters and a terminator take 0xFFFE bytes, the largest even size a USHORT holds.
  USHORT n = 0;
  if (SourceString != nullptr) {
    while (SourceString[n] != 0 && n < 0x7FFE) ++n;
  }
  DestinationString->Buffer = const_cast<PWSTR>(SourceString);
  DestinationString->Length = static_cast<USHORT>(n * sizeof(WCHAR));
  DestinationString->MaximumLength = SourceString ? static_cast<USHORT>((n + 1) * sizeof(WCHAR)) : 0;
}

NTSTATUS NTAPI RtlAnsiStringToUnicodeString(PUNICODE_STRING DestinationString, PCANSI_STRING SourceString,
                                            BOOLEAN AllocateDestinationString) {
  ULONG bytes = static_cast<ULONG>(SourceString->Length) * sizeof(WCHAR);
  // 32766 characters need 65534 bytes with the terminator and pass; 32767 need 65536 and are
  // refused.
  if (bytes + sizeof(WCHAR) > 0xFFFF) return STATUS_INVALID_PARAMETER;
  if (AllocateDestinationString) {
    auto* buffer = static_cast<PWSTR>(
        ExAllocatePoolWithTag(PagedPool, bytes + sizeof(WCHAR), kernel_internal::kSystemStringTag));
    if (buffer == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    DestinationString->Buffer = buffer;
    DestinationString->MaximumLength = static_cast<USHORT>(bytes + sizeof(WCHAR));
  } else if (DestinationString->MaximumLength < bytes) {
    return STATUS_BUFFER_OVERFLOW;
  }
  for (USHORT i = 0; i < SourceString->Length; ++i) {
    // Going through unsigned char turns 0xE9 into 0x00E9 instead of sign-extending it.
    DestinationString->Buffer[i] = static_cast<unsigned char>(SourceString->Buffer[i]);
  }
  DestinationString->Length = static_cast<USHORT>(bytes);
  // A caller's buffer may fit the text exactly, and then gets no terminator.
  if (DestinationString->MaximumLength >= bytes + sizeof(WCHAR)) DestinationString->Buffer[SourceString->Length] = 0;
  return STATUS_SUCCESS;
}

VOID NTAPI RtlFreeUnicodeString(PUNICODE_STRING UnicodeString) {
  if (UnicodeString->Buffer != nullptr) ExFreePoolWithTag(UnicodeString->Buffer, kernel_internal::kSystemStringTag);
  UnicodeString->Buffer = nullptr;
  UnicodeString->Length = 0;
  UnicodeString->MaximumLength = 0;
}
