// File menu "Clear Data Log Database": asks, then empties the log tables.
import { clearDataLogDatabase } from './ServiceFlags.js';

export default { open: (ctx) => clearDataLogDatabase(ctx) };
