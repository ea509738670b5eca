/* The styling interface the runtime offers to a skin engine. An engine is a C library that
 * knows no toolkit: it states rules, and the runtime turns them into the toolkit's look of
 * every window. The functions keep C linkage and plain names so that the system loader can
 * resolve an engine's imports against the runtime that is already loaded.
 *
 * A set of rules is stated between lanmei_style_begin and lanmei_style_apply; nothing
 * changes on screen before lanmei_style_apply, so an engine that gives up half-way leaves
 * the windows as they were. Colours a window's layout sets itself always stay. */
#ifndef LANMEI_RUNTIME_STYLE_H
#define LANMEI_RUNTIME_STYLE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Forgets the rules stated since the last apply. */
void lanmei_style_begin(void);

/* A rule for every control of a kind. kind_name is one of "button", "super_button",
 * "check_box", "label", "transparent_label", "group_box", "picture_box", "edit_box",
 * "masked_edit_box", "multi_line_edit_box", "up_down_edit_box", "combo_box", "list",
 * "list_header", "tab_control", "tab", "slider", "progress_bar", "hyperlink", "bar_chart", "window",
 * "message_box", "message_box_button", optionally followed by a state or part such as
 * ":hover", ":pressed", "::handle" or "::item:selected". property is a style property
 * ("background-color", "border-radius", "font-size", ...) and value its value. Returns 1
 * when taken, 0 when the kind, property or value is refused. */
int lanmei_style_set_rule(const char* kind_name, const char* property, const char* value);

/* The same for one control, by its name in the layout (GBK), e.g. "超级按钮1:hover". Rules
 * for a control win over rules for its kind. */
int lanmei_style_set_control_rule(const char* control_name, const char* property,
                                  const char* value);

/* Puts the rules stated since lanmei_style_begin on every window, present and future.
 * Returns 1, or 0 when no application object exists yet. */
int lanmei_style_apply(void);

#ifdef __cplusplus
}
#endif

#endif
