#include "platform/linux/wayland/WaylandKeymap.h"

#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace tessmirel::platform {

namespace {

// xkb numbers a key by its evdev code plus 8, as X did.
constexpr std::uint32_t kEvdevOffset = 8;

}  // namespace

void WaylandKeymap::ContextUnref::operator()(xkb_context* context) const {
    xkb_context_unref(context);
}
void WaylandKeymap::KeymapUnref::operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
void WaylandKeymap::StateUnref::operator()(xkb_state* state) const { xkb_state_unref(state); }

WaylandKeymap::~WaylandKeymap() = default;

std::unique_ptr<WaylandKeymap> WaylandKeymap::Create(std::string& error) {
    std::unique_ptr<WaylandKeymap> keymap(new WaylandKeymap());
    // The environment's XKB_DEFAULT_* names are left out: the virtual keys are those of a
    // United States keyboard, whatever the device's own layout.
    keymap->context_.reset(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!keymap->context_) {
        error = "xkbcommon cannot start";
        return nullptr;
    }
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    keymap->keymap_.reset(
        xkb_keymap_new_from_names(keymap->context_.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap->keymap_) {
        error = "xkbcommon cannot compile the United States keymap (is xkb-data installed?)";
        return nullptr;
    }
    std::unique_ptr<char, decltype(&std::free)> text(
        xkb_keymap_get_as_string(keymap->keymap_.get(), XKB_KEYMAP_FORMAT_TEXT_V1), &std::free);
    keymap->state_.reset(xkb_state_new(keymap->keymap_.get()));
    if (!text || !keymap->state_) {
        error = "xkbcommon cannot write the keymap out";
        return nullptr;
    }
    keymap->text_ = text.get();
    return keymap;
}

bool WaylandKeymap::HasKey(std::uint32_t evdevKey) const {
    const xkb_keycode_t code = evdevKey + kEvdevOffset;
    return code >= xkb_keymap_min_keycode(keymap_.get()) &&
           code <= xkb_keymap_max_keycode(keymap_.get()) &&
           xkb_keymap_num_layouts_for_key(keymap_.get(), code) > 0;
}

bool WaylandKeymap::UpdateKey(std::uint32_t evdevKey, bool down, Modifiers& modifiers) {
    const xkb_state_component changed = xkb_state_update_key(
        state_.get(), evdevKey + kEvdevOffset, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    if (changed == 0) return false;
    modifiers.depressed = xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_DEPRESSED);
    modifiers.latched = xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_LATCHED);
    modifiers.locked = xkb_state_serialize_mods(state_.get(), XKB_STATE_MODS_LOCKED);
    modifiers.group = xkb_state_serialize_layout(state_.get(), XKB_STATE_LAYOUT_EFFECTIVE);
    return true;
}

}  // namespace tessmirel::platform
