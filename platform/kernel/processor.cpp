/*
 * processor.cpp: what the processor offers the decoder and the hashing, as
 * the C library found it when the process started.
 *
 * glibc asks cpuid about every feature before main and keeps the answers
 * (<sys/platform/x86.h> reads them); asking again costs a cpuid each, and
 * under a hypervisor every cpuid is a trip out of the machine: some 7 µs
 * on the development machine. The compiler's __builtin_cpu_supports brings
 * libgcc's own probe, a constructor that runs a dozen at every start (about
 * 45 µs there). So both questions are read from glibc's answers; where its
 * header is missing they are asked of cpuid, once.
 */
#include "kernel_internal.h"

#if defined(__x86_64__)
#if __has_include(<sys/platform/x86.h>)
/* The header is C: its inline functions return _Bool, which clang's C++
 * does not know by that name. */
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define W16_GLIBC_CPU_FEATURES 1
#else
#include <cpuid.h>
#endif
#endif

BOOL w16_processor_has_bmi2(void)
{
#if defined(__x86_64__) && defined(W16_GLIBC_CPU_FEATURES)
    return CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2) ? TRUE : FALSE;
#elif defined(__x86_64__)
    static const bool has = [] {
        unsigned a, b, c, d;
        return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_BMI) && (b & bit_BMI2);
    }();
    return has ? TRUE : FALSE;
#else
    return FALSE;
#endif
}

bool w16_processor_has_sha(void)
{
#if defined(__x86_64__) && defined(W16_GLIBC_CPU_FEATURES)
    return CPU_FEATURE_ACTIVE(SHA) && CPU_FEATURE_ACTIVE(SSSE3) && CPU_FEATURE_ACTIVE(SSE4_1);
#elif defined(__x86_64__)
    static const bool has = [] {
        unsigned a, b, c, d;
        if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1) || !(c & bit_SSSE3))
            return false;
        return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA) != 0;
    }();
    return has;
#else
    return false;
#endif
}
