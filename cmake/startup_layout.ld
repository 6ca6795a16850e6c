/* Code that every start runs but the linker puts after all of the text: the initialisation
   and finalisation routines and the calls through which the C library's selected string
   functions are reached. In front of the text they share the first 64 KiB stretch with the
   ordered start-up code instead of taking a stretch of their own. */
SECTIONS {
  .init : { KEEP(*(SORT_NONE(.init))) }
  .fini : { KEEP(*(SORT_NONE(.fini))) }
  .iplt : { *(.iplt) }
} INSERT BEFORE .text;
