#!/usr/bin/env python3
"""Writes the tray's state and animation icons as SVG files beside it.

One envelope on a 32-unit grid, drawn with thick strokes so that it stays
sharp from 16 to 48 pixels; the state marks sit in the corners where they
do not cover each other: pause bottom left, problem top right, new mail
top left. Run it again after a change of style; the files are committed.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

BODY = {"ordinary": ("#3b7dd8", "#e8f1fc"), "halloween": ("#e0701b", "#fdebd9"),
        "xmas": ("#2e8b3e", "#e6f4e8"), "off": ("#8a8f96", "#eceef0")}


def envelope(kind):
    stroke, fill = BODY[kind]
    return (f'<rect x="3" y="8" width="26" height="18" rx="2.5" fill="{fill}" stroke="{stroke}" stroke-width="2.5"/>'
            f'<path d="M4.5 10 L16 18.5 L27.5 10" fill="none" stroke="{stroke}" stroke-width="2.5" '
            f'stroke-linejoin="round" stroke-linecap="round"/>')


def new_mark():
    return '<circle cx="7" cy="7" r="6" fill="#f5b800" stroke="#ffffff" stroke-width="1.5"/>'


def problem_mark():
    return ('<circle cx="25" cy="7" r="6" fill="#d7263d" stroke="#ffffff" stroke-width="1.5"/>'
            '<rect x="24" y="3.2" width="2" height="5" fill="#ffffff"/><rect x="24" y="9.2" width="2" height="2" '
            'fill="#ffffff"/>')


def pause_mark():
    return ('<circle cx="7" cy="25" r="6.2" fill="#5a6270" stroke="#ffffff" stroke-width="1.5"/>'
            '<rect x="4.6" y="22" width="1.8" height="6" fill="#ffffff"/><rect x="7.6" y="22" width="1.8" '
            'height="6" fill="#ffffff"/>')


def settings_mark():
    return ('<circle cx="25" cy="25" r="6.2" fill="#5a6270" stroke="#ffffff" stroke-width="1.5"/>'
            '<circle cx="25" cy="25" r="2.6" fill="none" stroke="#ffffff" stroke-width="1.8"/>')


def arrow(step):
    # The fetch arrow comes down into the envelope, one step a frame.
    y = 1 + step * 3
    return (f'<path d="M16 {y} L16 {y + 7}" stroke="#1f4e8c" stroke-width="2.6" stroke-linecap="round"/>'
            f'<path d="M12.5 {y + 4} L16 {y + 7.5} L19.5 {y + 4}" fill="none" stroke="#1f4e8c" '
            f'stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round"/>')


def svg(body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">' + body +
            '</svg>\n')


def main():
    icons = {
        "tray-idle": envelope("ordinary"),
        "tray-settings-open": envelope("off") + settings_mark(),
        "tray-paused": envelope("off") + pause_mark(),
        "tray-problem": envelope("ordinary") + problem_mark(),
        "tray-paused-problem": envelope("off") + pause_mark() + problem_mark(),
        "tray-new": envelope("ordinary") + new_mark(),
        "tray-new-paused": envelope("off") + new_mark() + pause_mark(),
        "tray-new-problem": envelope("ordinary") + new_mark() + problem_mark(),
        "tray-new-paused-problem": envelope("off") + new_mark() + pause_mark() + problem_mark(),
        "tray-idle-halloween": envelope("halloween"),
        "tray-idle-xmas": envelope("xmas"),
    }
    for season in ("ordinary", "halloween", "xmas"):
        for step in range(5):
            icons[f"tray-frame-{season}-{step}"] = envelope(season) + arrow(step)
    for name, body in icons.items():
        with open(os.path.join(HERE, name + ".svg"), "w") as f:
            f.write(svg(body))


if __name__ == "__main__":
    main()
