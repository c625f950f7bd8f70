/*
 * xvfb.h: an X server of the test's own (Xvfb), for tests of the SDL
 * display and of runs driven by xdotool.
 *
 *   Xvfb x;
 *   if (!x.start())
 *       GTEST_SKIP() << "Xvfb is not available";
 *   setenv("DISPLAY", x.name().c_str(), 1);
 */
#ifndef I16_TESTS_XVFB_H
#define I16_TESTS_XVFB_H

#include <string>

class Xvfb {
public:
    Xvfb() = default;
    ~Xvfb() { stop(); }
    Xvfb(const Xvfb &) = delete;
    Xvfb &operator=(const Xvfb &) = delete;

    /* Starts Xvfb on a display number of its own; false when it cannot. */
    bool start();
    void stop();
    int number() const { return number_; }
    std::string name() const { return ":" + std::to_string(number_); }
    /* Runs an xdotool command line on this display (at most 10 seconds);
     * true when it succeeded. */
    bool xdotool(const std::string &arguments) const;

private:
    int pid_ = 0;
    int number_ = 0;
};

#endif
