// Basic types and memory of the codec platform.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t Ipp8u;
typedef int8_t Ipp8s;
typedef uint16_t Ipp16u;
typedef int16_t Ipp16s;
typedef uint32_t Ipp32u;
typedef int32_t Ipp32s;
typedef uint64_t Ipp64u;
typedef int64_t Ipp64s;
typedef double Ipp64f;

typedef int IppStatus;
enum { ippStsNoErr = 0, ippStsNoMemErr = -9 };

// Selects the processor-specific code path; ours has a single path.
IppStatus ippStaticInit();

// 32-byte aligned storage; ippFree accepts null.
void* ippMalloc(int length);
void ippFree(void* ptr);
