// The signals that a program's run may end by, in a learner's words: what
// each is, then what the program did to get it. The words before the colon
// or comma name it alone, as an exercise's outcome does.
export const signalWords = {
  SIGSEGV: "a segmentation fault: it touched memory it may not use",
  SIGBUS: "a bus error: it touched memory at an address the machine cannot use",
  SIGABRT: "an abort: it stopped itself, by abort() or a failed assert",
  SIGFPE: "an arithmetic error, such as a division by zero",
  SIGILL: "an illegal instruction: the processor met an instruction it cannot run",
  // The limits a program runs under, as the step server sets them.
  SIGXCPU: "a time limit: it used more processor time than it may",
  SIGXFSZ: "a size limit: it wrote more to a file, or its output, than it may",
};

// The signal's name alone: "a segmentation fault"; "a signal" for another.
export const signalName = (signal) => signalWords[signal]?.split(/[:,]/)[0] ?? "a signal";
