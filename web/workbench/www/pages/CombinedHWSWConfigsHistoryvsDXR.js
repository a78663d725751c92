import { configsHistoryPage } from './ConfigsHistoryGrid.js';
export default configsHistoryPage('tabCombinedHWSWConfigsHistoryvsDXR', 'gridCombinedHWSWConfigsHistoryvsDXR');
