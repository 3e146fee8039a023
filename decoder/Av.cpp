/*
 * Wraps libav allocations and error codes so that trouble surfaces as a Failure: a null allocation
 * throws, and Check throws on negative codes but lets zero and positive results pass.
 */
#include "Av.h"

#include "Failure.h"

namespace mirvex {

PacketPtr NewPacket()
{
    PacketPtr p(av_packet_alloc());
    if (!p)
        throw Failure("out of memory");
    return p;
}

FramePtr NewFrame()
{
    FramePtr f(av_frame_alloc());
    if (!f)
        throw Failure("out of memory");
    return f;
}

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void Check(int code, const std::string &what)
{
    if (code < 0)
        throw Failure(what + ": " + AvError(code));
}

} // namespace mirvex
