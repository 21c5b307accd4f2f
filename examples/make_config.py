#!/usr/bin/env python3
"""Writes a task configuration file (TORVEL.CFG, TORVELnn.CFG) of the Torvel BBS.

The record is 10240 bytes, little-endian. Only the fields that the download
counter reads are set; every other byte (the BBS's own settings) is zero.

    make_config.py OUT --log PATH [--excluded PATH] [--style N]
                   [--left C] [--right C] [--width N] [--zero-fill]
                   [--all-files] [--version N]
"""
import argparse
import sys

RECORD_SIZE = 10240
# Offsets of the fields in the record.
CONFIG_VERSION = 0  # byte; the counter accepts 4
EXCLUDED_PATH = 162  # counted string, capacity 79
LOG_FILE_NAME = 482  # counted string, capacity 79
FILE_LIST_STYLE = 3107  # byte
COUNTER_LEFT_CHAR = 9021  # byte
COUNTER_RIGHT_CHAR = 9022  # byte
COUNTER_FOR_ALL_FILES = 9024  # boolean byte
COUNTER_WIDTH = 9028  # byte
COUNTER_ZERO_FILL = 9029  # boolean byte


def put_counted(record, offset, text, capacity=79):
    """A length byte and the text's code page 437 bytes, cut to capacity."""
    data = text.encode("cp437")[:capacity]
    record[offset] = len(data)
    record[offset + 1:offset + 1 + len(data)] = data


def one_char(text):
    data = text.encode("cp437")
    if len(data) != 1:
        raise argparse.ArgumentTypeError("one character expected: %r" % text)
    return data[0]


def byte_value(text):
    value = int(text)
    if not 0 <= value <= 255:
        raise argparse.ArgumentTypeError("0 to 255 expected: %r" % text)
    return value


def main():
    parser = argparse.ArgumentParser(description="Write a Torvel task configuration file.")
    parser.add_argument("out", help="file to write")
    parser.add_argument("--log", required=True, help="DOS path of the task's activity log")
    parser.add_argument("--excluded", default="", help="downloads below this path are not counted")
    parser.add_argument("--style", type=byte_value, default=0, help="file list style (7: flags)")
    parser.add_argument("--left", type=one_char, default=one_char("["), help="left bracket")
    parser.add_argument("--right", type=one_char, default=one_char("]"), help="right bracket")
    parser.add_argument("--width", type=byte_value, default=3, help="least digits of the counter")
    parser.add_argument("--zero-fill", action="store_true", help="fill the counter with 0")
    parser.add_argument("--all-files", action="store_true", help="counter for every listed file")
    parser.add_argument("--version", type=byte_value, default=4, help="format version (4)")
    args = parser.parse_args()

    record = bytearray(RECORD_SIZE)
    record[CONFIG_VERSION] = args.version
    put_counted(record, EXCLUDED_PATH, args.excluded)
    put_counted(record, LOG_FILE_NAME, args.log)
    record[FILE_LIST_STYLE] = args.style
    record[COUNTER_LEFT_CHAR] = args.left
    record[COUNTER_RIGHT_CHAR] = args.right
    record[COUNTER_FOR_ALL_FILES] = 1 if args.all_files else 0
    record[COUNTER_WIDTH] = args.width
    record[COUNTER_ZERO_FILL] = 1 if args.zero_fill else 0
    with open(args.out, "wb") as f:
        f.write(record)
    return 0


if __name__ == "__main__":
    sys.exit(main())
