/*
 * decode_result_name.cpp: names of the decoder results.
 */
#include "member_decoder.h"

const char *decode_result_name(int result)
{
    switch (result) {
    case TOOL_DECODE_OK: return "DECODE_OK";
    case TOOL_DECODE_BAD_DATA: return "DECODE_BAD_DATA";
    case TOOL_DECODE_BAD_CODE: return "DECODE_BAD_CODE";
    case TOOL_DECODE_NO_MEMORY: return "DECODE_NO_MEMORY";
    case TOOL_DECODE_TOO_LARGE: return "DECODE_TOO_LARGE";
    }
    return "DECODE_UNKNOWN";
}
