#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace tessmirel::platform {

// The keymap the virtual keyboard announces, made with xkbcommon from the names a Linux console
// keyboard has (evdev rules, pc105, the United States layout), and the keyboard state that
// follows what this backend pressed. A virtual keyboard's keys do not move the compositor's
// modifier state by themselves: the client tells it the modifiers after each key, read from here.
// Not synchronised; the owner holds its lock.
class WaylandKeymap {
public:
    struct Modifiers {
        std::uint32_t depressed = 0;
        std::uint32_t latched = 0;
        std::uint32_t locked = 0;
        std::uint32_t group = 0;
    };

    // Null, with `error` filled, when xkbcommon cannot compile the keymap (its data missing).
    static std::unique_ptr<WaylandKeymap> Create(std::string& error);
    ~WaylandKeymap();
    WaylandKeymap(const WaylandKeymap&) = delete;
    WaylandKeymap& operator=(const WaylandKeymap&) = delete;

    // The keymap in the text form a compositor reads (xkb v1 format).
    const std::string& Text() const { return text_; }
    // Whether the keymap has a key for the evdev key code (KEY_*).
    bool HasKey(std::uint32_t evdevKey) const;
    // Records a press or release of an evdev key; true, with `modifiers` filled, when the
    // modifier or layout state changed with it.
    bool UpdateKey(std::uint32_t evdevKey, bool down, Modifiers& modifiers);

private:
    struct ContextUnref {
        void operator()(xkb_context* context) const;
    };
    struct KeymapUnref {
        void operator()(xkb_keymap* keymap) const;
    };
    struct StateUnref {
        void operator()(xkb_state* state) const;
    };

    WaylandKeymap() = default;

    std::unique_ptr<xkb_context, ContextUnref> context_;
    std::unique_ptr<xkb_keymap, KeymapUnref> keymap_;
    std::unique_ptr<xkb_state, StateUnref> state_;
    std::string text_;
};

}  // namespace tessmirel::platform
