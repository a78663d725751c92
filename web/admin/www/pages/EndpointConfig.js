// One of the configuration grids (module shared by the seven tabs).
export { default } from './ConfigGrids.js';
