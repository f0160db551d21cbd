#!/usr/bin/env python3
"""Where the start's samples went: reads `perf script` output (with call chains)
on standard input and prints each sample's stage (the vault load, the prune at
start, the rest), and within it the operation nearest to the leaf among the
ones the load makes (allocations and their page faults count for the operation
that asked for the memory), with the share spent in kernel page faults."""
import re
import sys
from collections import Counter

STAGES = [
    ("vault load (Vault::load)", re.compile(r"ostrel::Vault::load")),
    ("prune at start (HistoryStore::prune)", re.compile(r"ostrel::HistoryStore::prune")),
]
OPERATIONS = [
    ("UTF-8 length of each text (Clip::byteCount)", re.compile(r"ostrel::text::utf8Length")),
    ("UTF-8 -> UTF-16 (QString::fromUtf8)", re.compile(r"QUtf8::convertToUnicode|QString::fromUtf8")),
    ("Base64 decoding", re.compile(r"decodeBase64|decode32|fromBase64")),
    ("SQLite (incl. reading the file)", re.compile(r"sqlite3")),
    ("plaintext wipe (OPENSSL_cleanse)", re.compile(r"OPENSSL_cleanse")),
    ("AES-256-GCM open", re.compile(r"VaultCrypto::.*openInto|EVP_|libcrypto")),
    ("JSON envelope parsing, clip building", re.compile(r"JsonSpan|SpanReader|fromJsonSpan|readEnvelope")),
    ("appending to the clip list", re.compile(r"QList|QArrayDataPointer")),
]
FAULT = re.compile(r"exc_page_fault")


def samples(stream):
    frames = []
    for line in stream:
        if not line.strip():
            if frames:
                yield frames
            frames = []
        elif line[0] in " \t":
            frames.append(line.strip())
        else:
            frames = []
    if frames:
        yield frames


def main():
    total = 0
    by_stage = Counter()
    by_operation = Counter()
    faults = Counter()
    all_faults = 0
    for frames in samples(sys.stdin):
        total += 1
        stack = "\n".join(frames)
        stage = next((name for name, pattern in STAGES if pattern.search(stack)), "rest of the start")
        operation = "other"
        for frame in frames:  # leaf first
            found = next((name for name, pattern in OPERATIONS if pattern.search(frame)), None)
            if found:
                operation = found
                break
        by_stage[stage] += 1
        by_operation[(stage, operation)] += 1
        if FAULT.search(stack):
            faults[(stage, operation)] += 1
            all_faults += 1
    if not total:
        print("no samples")
        return
    print(f"{total} samples; kernel page faults in {100 * all_faults / total:.1f} % of them")
    for stage, count in by_stage.most_common():
        print(f"{100 * count / total:5.1f} %  {stage}")
        for (s, operation), n in by_operation.most_common():
            if s == stage:
                print(f"    {100 * n / total:5.1f} %  {operation}  (page faults {100 * faults[(s, operation)] / total:.1f} %)")


if __name__ == "__main__":
    main()
